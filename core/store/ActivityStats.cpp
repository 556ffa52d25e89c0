#include "core/store/ActivityStats.h"

#include "core/text/Unicode.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace pelmora::ActivityStats {

namespace {

// Outcome words written by the rule actions.
constexpr std::string_view terminated = "Terminated";
constexpr std::string_view wouldLowerPriority = "Would lower priority";

std::uint64_t plus(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

void count(FreedTotals& totals, std::uint64_t memory, std::uint64_t compressed) {
    totals.actions += 1;
    totals.memory = plus(totals.memory, memory);
    totals.compressed = plus(totals.compressed, compressed);
}

struct Amount {
    std::uint64_t memory = 0;
    std::uint64_t compressed = 0;
};

// What an entry freed, or none when it does not count as freeing memory.
std::optional<Amount> freedBy(const ActivityEntry& entry) {
    if (entry.dryRun)
        return std::nullopt;
    if (entry.freed)
        return Amount{*entry.freed, entry.freedCompressed.value_or(0)};
    if (entry.outcome == terminated)
        return Amount{entry.memory, entry.compressed.value_or(0)};
    return std::nullopt;
}

} // namespace

FreedTotals freed(const std::vector<ActivityEntry>& entries, Date since) {
    FreedTotals totals;
    for (const auto& entry : entries)
        if (auto amount = freedBy(entry); amount && entry.date >= since)
            count(totals, amount->memory, amount->compressed);
    return totals;
}

FreedTotals wouldFree(const std::vector<ActivityEntry>& entries, Date since) {
    std::unordered_map<std::string, const ActivityEntry*> largest;
    for (const auto& entry : entries) {
        if (!entry.dryRun || entry.date < since || entry.outcome == wouldLowerPriority)
            continue;
        // Without a subject key, entries fall together only when subject and memory are both equal.
        std::string key =
            entry.ruleName + "|" +
            (entry.subjectKey ? *entry.subjectKey : entry.subject + "|" + std::to_string(entry.memory));
        auto [kept, added] = largest.try_emplace(std::move(key), &entry);
        if (!added && entry.memory >= kept->second->memory)
            kept->second = &entry;
    }
    FreedTotals totals;
    for (const auto& [key, entry] : largest)
        count(totals, entry->memory, entry->compressed.value_or(0));
    return totals;
}

std::vector<Day> daily(const std::vector<ActivityEntry>& entries, int days, Date endingOn,
                       const Calendar& calendar) {
    std::vector<Day> out;
    auto last = calendar.startOfDay(endingOn);
    if (!last)
        return out;
    for (int back = std::max(days, 1) - 1; back >= 0; --back) {
        auto moved = calendar.addingDays(*last, -back);
        if (auto day = moved ? calendar.startOfDay(*moved) : std::nullopt)
            out.push_back(Day{*day, 0});
    }
    auto next = calendar.addingDays(*last, 1);
    auto end = next ? calendar.startOfDay(*next) : std::nullopt;
    if (out.empty() || !end)
        return out;

    std::map<Date, std::uint64_t> totals;
    for (const auto& entry : entries) {
        if (entry.date < out.front().day || entry.date >= *end)
            continue;
        auto amount = freedBy(entry);
        auto day = amount ? calendar.startOfDay(entry.date) : std::nullopt;
        if (day)
            totals[*day] = plus(totals[*day], amount->memory);
    }
    for (auto& day : out)
        if (auto it = totals.find(day.day); it != totals.end())
            day.memory = it->second;
    return out;
}

std::vector<RuleTotals> byRule(const std::vector<ActivityEntry>& entries, Date since) {
    std::map<std::string, std::vector<ActivityEntry>> groups;
    for (const auto& entry : entries)
        groups[entry.ruleName].push_back(entry);

    struct Row {
        RuleTotals totals;
        std::string sortName;
    };
    std::vector<Row> rows;
    rows.reserve(groups.size());
    for (const auto& [name, group] : groups)
        rows.push_back(
            Row{RuleTotals{name, freed(group, since), wouldFree(group, since)}, unicode::nfc(name)});
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return std::tie(b.totals.freed.memory, b.totals.would.memory, a.sortName, a.totals.rule) <
               std::tie(a.totals.freed.memory, a.totals.would.memory, b.sortName, b.totals.rule);
    });
    std::vector<RuleTotals> out;
    out.reserve(rows.size());
    for (auto& row : rows)
        out.push_back(std::move(row.totals));
    return out;
}

} // namespace pelmora::ActivityStats
