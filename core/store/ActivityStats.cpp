/*
 * Derives freed and would-be-freed memory from a list of activity log entries, by period, by
 * calendar day and by rule, recounting the whole list on every call. freedBy and wouldCount pick
 * which entries count, wouldKey makes each Log Only subject count once, and every memory sum goes
 * through the saturating plus.
 */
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

// Saturating add: on 64-bit overflow the result is the largest value, so max + 1 stays max.
std::uint64_t plus(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

void count(FreedTotals& totals, std::uint64_t memory, std::uint64_t compressed) {
    add(totals, FreedTotals{1, memory, compressed});
}

} // namespace

std::optional<Amount> freedBy(const ActivityEntry& entry) {
    if (entry.dryRun)
        return std::nullopt;
    // A measured amount wins over the outcome word, even when the entry is no termination; a
    // missing freedCompressed counts as 0.
    if (entry.freed)
        return Amount{*entry.freed, entry.freedCompressed.value_or(0)};
    // A termination logged without a measurement counts the whole memory the subject had.
    if (entry.outcome == terminated)
        return Amount{entry.memory, entry.compressed.value_or(0)};
    return std::nullopt;
}

bool wouldCount(const ActivityEntry& entry) {
    return entry.dryRun && entry.outcome != wouldLowerPriority;
}

// Without a subject key, entries fall together only when subject and memory are both equal.
std::string wouldKey(const ActivityEntry& entry) {
    // For rule "A" and subject key "k" this gives "A|k"; without a key, subject "S" with memory
    // 100 gives "A|S|100".
    return entry.ruleName + "|" +
           (entry.subjectKey ? *entry.subjectKey : entry.subject + "|" + std::to_string(entry.memory));
}

void add(FreedTotals& totals, const FreedTotals& more) {
    totals.actions += more.actions;
    totals.memory = plus(totals.memory, more.memory);
    totals.compressed = plus(totals.compressed, more.compressed);
}

void sortRows(std::vector<RuleTotals>& rows) {
    std::vector<std::string> sortNames;
    sortNames.reserve(rows.size());
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Names are put in NFC once up front, not in each comparison, so names differing only in
        // Unicode composition sort as one.
        sortNames.push_back(unicode::nfc(rows[i].rule));
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
        const auto& a = rows[i];
        const auto& b = rows[j];
        // With a and b swapped in the first two places, freed and then would memory sort largest
        // first; the NFC name then the raw name sort ascending, the raw name breaking ties between
        // names equal after NFC.
        return std::tie(b.freed.memory, b.would.memory, sortNames[i], a.rule) <
               std::tie(a.freed.memory, a.would.memory, sortNames[j], b.rule);
    });
    std::vector<RuleTotals> sorted;
    sorted.reserve(rows.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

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
        if (!wouldCount(entry) || entry.date < since)
            continue;
        auto [kept, added] = largest.try_emplace(wouldKey(entry), &entry);
        // `>=` lets a later entry of `entries` replace an equal one, so among equal memories the
        // one furthest down the list counts, its compressed amount included.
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
    // At least one day: days = 3 ending on a Wednesday gives Monday, Tuesday, Wednesday; days = 0
    // gives Wednesday alone. A day the calendar cannot reach is skipped, so fewer slots may come
    // back.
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
        // Only entries from the first slot's start up to the start of the day after the last slot
        // count.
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
    // Entries are copied into groups by exact rule name, so every rule with any entry gets a row,
    // with zero totals when none falls on or after `since`.
    for (const auto& entry : entries)
        groups[entry.ruleName].push_back(entry);

    std::vector<RuleTotals> rows;
    rows.reserve(groups.size());
    for (const auto& [name, group] : groups)
        rows.push_back(RuleTotals{name, freed(group, since), wouldFree(group, since)});
    sortRows(rows);
    return rows;
}

} // namespace pelmora::ActivityStats
