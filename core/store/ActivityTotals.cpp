/*
 * Keeps running activity totals per rule and calendar day, so queries sum day buckets instead of
 * rereading the log. Freed amounts go straight into their day; Log Only entries go through a
 * Subject, whose records contribute turns into per-day differences and settle reshapes, the old
 * contribution always taken out before the new one goes in. Entries dated after the time given to
 * reach() wait in m_ahead with their place in the log. Subjects hold iterators into m_rules, which
 * std::map keeps valid across inserts.
 */
#include "core/store/ActivityTotals.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace pelmora {

namespace {

constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();

} // namespace

ActivityTotals::ActivityTotals(Calendar calendar) : m_calendar(std::move(calendar)) {}

// Replays the list from its oldest end, since add() takes each entry as written after all earlier
// ones and gives it the next place.
ActivityTotals ActivityTotals::of(const std::vector<ActivityEntry>& newestFirst, Calendar calendar) {
    ActivityTotals totals(std::move(calendar));
    for (auto entry = newestFirst.rbegin(); entry != newestFirst.rend(); ++entry)
        totals.add(*entry);
    return totals;
}

Date ActivityTotals::dayOf(Date date) {
    // Reuses the last day found while `date` falls in its [start, next start) range, sparing a
    // calendar call per entry of that day.
    if (m_lastDay && date >= m_lastDay->first && date < m_lastDay->second)
        return m_lastDay->first;
    auto start = m_calendar.startOfDay(date);
    // Where the calendar finds no day, the date itself is the key and nothing is cached.
    if (!start)
        return date;
    auto next = m_calendar.addingDays(*start, 1);
    auto end = next ? m_calendar.startOfDay(*next) : std::nullopt;
    if (end && date < *end)
        m_lastDay = {*start, *end};
    return *start;
}

void ActivityTotals::add(const ActivityEntry& entry) {
    ++m_entries;
    if (entry.dryRun)
        ++m_logOnly;
    // The rule's bucket is made even for an entry held ahead, so reach() can find it and byRule
    // shows the rule, at zero, meanwhile.
    auto rule = m_rules.try_emplace(entry.ruleName).first;
    std::uint64_t order = m_order++;
    // A NaN date never satisfies date <= now and would wait forever, so it goes on to count(),
    // which drops it; the place is taken first so held entries keep theirs.
    if (m_now && !(entry.date <= *m_now) && !std::isnan(entry.date.seconds)) {
        m_ahead.push_back({entry, order});
        return;
    }
    count(entry, rule, order);
}

bool ActivityTotals::reach(Date now) {
    m_now = now;
    if (!m_ahead.empty()) {
        // stable_partition gathers reached entries at the front in log order; each counts with the
        // place it got in add(), not a new one.
        auto reached = std::stable_partition(m_ahead.begin(), m_ahead.end(),
                                             [&](const Ahead& each) { return each.entry.date <= now; });
        for (auto each = m_ahead.begin(); each != reached; ++each)
            count(each->entry, m_rules.find(each->entry.ruleName), each->order);
        m_ahead.erase(m_ahead.begin(), reached);
    }
    // Entries already counted stay counted; false only tells that one of them is dated after now.
    return !m_latest || *m_latest <= now;
}

void ActivityTotals::count(const ActivityEntry& entry, Rules::iterator rule, std::uint64_t order) {
    // A date that is not a number falls in no period.
    if (std::isnan(entry.date.seconds))
        return;
    if (!m_earliest || entry.date < *m_earliest)
        m_earliest = entry.date;
    if (!m_latest || entry.date > *m_latest)
        m_latest = entry.date;
    Date day = dayOf(entry.date);
    if (auto amount = ActivityStats::freedBy(entry))
        ActivityStats::add(rule->second[day].freed, FreedTotals{1, amount->memory, amount->compressed});
    if (!ActivityStats::wouldCount(entry))
        return;
    auto [found, added] = m_subjects.try_emplace(ActivityStats::wouldKey(entry));
    Subject& subject = found->second;
    if (added) {
        subject.rule = rule;
        // The key is the rule name, "|", then the subject key, so keyAt skips past the bar: rule
        // "Idle" with key "Idle|abc" gives keyAt 5 and subject key "abc".
        subject.keyAt = entry.subjectKey ? entry.ruleName.size() + 1 : 0;
    } else {
        // The subject's old differences come out first, since settle may drop or replace any of
        // its records.
        contribute(subject, -1);
    }
    settle(subject, {Record{day, entry.memory, entry.compressed.value_or(0), order}});
    contribute(subject, 1);
}

void ActivityTotals::append(ActivityTotals later) {
    for (const auto& [name, days] : later.m_rules) {
        Days& mine = m_rules[name];
        for (const auto& [day, totals] : days) {
            Totals& into = mine[day];
            ActivityStats::add(into.freed, totals.freed);
            into.would += totals.would;
        }
    }
    for (auto& [key, subject] : later.m_subjects) {
        for (auto& record : subject.records)
            record.order += m_order;
        // Re-points the iterator into this object's rules; the first loop made an entry for every
        // rule of `later`, so find succeeds.
        subject.rule = m_rules.find(subject.rule->first);
        auto found = m_subjects.find(key);
        if (found == m_subjects.end()) {
            m_subjects.emplace(key, std::move(subject));
            continue;
        }
        // Both counted the subject: once, over the records of both.
        contribute(found->second, -1);
        // `later`'s contribution was merged into these days above, so it is taken out as well
        // before the merged records are added once.
        contribute(subject, -1);
        settle(found->second, std::move(subject.records));
        contribute(found->second, 1);
    }
    for (auto& each : later.m_ahead) {
        each.order += m_order;
        m_rules.try_emplace(each.entry.ruleName);
        m_ahead.push_back(std::move(each));
    }
    m_entries += later.m_entries;
    m_logOnly += later.m_logOnly;
    if (later.m_earliest && (!m_earliest || *later.m_earliest < *m_earliest))
        m_earliest = later.m_earliest;
    if (later.m_latest && (!m_latest || *later.m_latest > *m_latest))
        m_latest = later.m_latest;
    m_order += later.m_order;
    if (later.m_now && (!m_now || *later.m_now > *m_now))
        m_now = later.m_now;
    // Held entries of either side whose date the newer `now` reaches count here.
    if (m_now)
        reach(*m_now);
}

// A subject with entries still ahead is kept: they count with the others once their date is reached.
void ActivityTotals::forgetEnded(const std::function<bool(std::string_view subjectKey)>& ended) {
    auto ahead = aheadKeys();
    std::erase_if(m_subjects, [&](const auto& kept) {
        const auto& [key, subject] = kept;
        // `ended` sees only the part of the key from keyAt on; unkeyed subjects (keyAt 0) never
        // reach it.
        return subject.keyAt > 0 && ended(std::string_view(key).substr(subject.keyAt)) &&
               !ahead.contains(key);
    });
}

void ActivityTotals::forgetUnkeyed() {
    auto ahead = aheadKeys();
    std::erase_if(m_subjects,
                  [&](const auto& kept) { return kept.second.keyAt == 0 && !ahead.contains(kept.first); });
}

std::set<std::string, std::less<>> ActivityTotals::aheadKeys() const {
    std::set<std::string, std::less<>> keys;
    for (const auto& each : m_ahead)
        if (ActivityStats::wouldCount(each.entry))
            keys.insert(ActivityStats::wouldKey(each.entry));
    return keys;
}

void ActivityTotals::contribute(const Subject& subject, int sign) {
    Days& days = subject.rule->second;
    const Record* after = nullptr;
    for (const auto& record : subject.records) {
        Would& would = days[record.day].would;
        // Each record adds its excess over the record before it (a later day), so summing days
        // from `since` telescopes to the last record on or after `since`. Records [Wed 300, Mon
        // 500] give Wed +300 and Mon +200: since Tuesday counts 300, since Monday 500.
        Wide memory = static_cast<Wide>(record.memory) - (after ? static_cast<Wide>(after->memory) : 0);
        Wide compressed =
            static_cast<Wide>(record.compressed) - (after ? static_cast<Wide>(after->compressed) : 0);
        would.memory += sign * memory;
        would.compressed += sign * compressed;
        // The action goes on the latest day only, so a subject is one action in any period that
        // holds any of its records.
        if (!after)
            would.actions += sign;
        after = &record;
    }
}

void ActivityTotals::settle(Subject& subject, std::vector<Record> more) {
    // Among equal memories the entry earlier in the log counts, as the newest-first list has it.
    auto larger = [](const Record& a, const Record& b) {
        return a.memory > b.memory || (a.memory == b.memory && a.order < b.order);
    };
    auto& records = subject.records;
    records.insert(records.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    // Latest day first, and within a day the largest first (the earlier place on ties).
    std::sort(records.begin(), records.end(), [&](const Record& a, const Record& b) {
        return a.day != b.day ? a.day > b.day : larger(a, b);
    });
    std::vector<Record> kept;
    std::optional<Date> seen;
    for (const auto& record : records) {
        if (seen == record.day)
            continue;
        seen = record.day;
        // An earlier day's record is kept only when larger than every later one kept; a smaller
        // one is never the largest of a period, as any period holding its day holds the later days
        // too.
        if (kept.empty() || larger(record, kept.back()))
            kept.push_back(record);
    }
    records = std::move(kept);
}

FreedTotals ActivityTotals::would(const Would& sums) {
    auto clamped = [](Wide sum) {
        // Differences summed over a period are clamped to [0, largest uint64] only here, after
        // they are added up.
        return sum <= 0 ? 0 : sum >= static_cast<Wide>(most) ? most : static_cast<std::uint64_t>(sum);
    };
    return FreedTotals{sums.actions, clamped(sums.memory), clamped(sums.compressed)};
}

FreedTotals ActivityTotals::freed(Date since) const {
    FreedTotals totals;
    for (const auto& [name, days] : m_rules)
        for (auto day = days.lower_bound(since); day != days.end(); ++day)
            ActivityStats::add(totals, day->second.freed);
    return totals;
}

FreedTotals ActivityTotals::wouldFree(Date since) const {
    Would sums;
    for (const auto& [name, days] : m_rules)
        for (auto day = days.lower_bound(since); day != days.end(); ++day)
            sums += day->second.would;
    return would(sums);
}

std::vector<ActivityStats::Day> ActivityTotals::daily(int days, Date endingOn) const {
    // Takes the slot days from ActivityStats::daily over no entries, so both give the same days;
    // memory is filled in below.
    auto out = ActivityStats::daily({}, days, endingOn, m_calendar);
    if (out.empty())
        return out;
    auto next = m_calendar.addingDays(out.back().day, 1);
    auto end = next ? m_calendar.startOfDay(*next) : std::nullopt;
    if (!end)
        return out;
    std::vector<FreedTotals> sums(out.size());
    auto byDay = [](const ActivityStats::Day& day, Date date) { return day.day < date; };
    for (const auto& [name, totals] : m_rules)
        for (auto day = totals.lower_bound(out.front().day); day != totals.end() && day->first < *end;
             ++day) {
            // Slots are ascending, so a binary search finds a bucket's slot; a bucket keyed by a
            // bare date that is no day start matches none.
            auto slot = std::lower_bound(out.begin(), out.end(), day->first, byDay);
            if (slot != out.end() && slot->day == day->first)
                ActivityStats::add(sums[static_cast<std::size_t>(slot - out.begin())], day->second.freed);
        }
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i].memory = sums[i].memory;
    return out;
}

// Every rule counted gets a row, including one with only held or NaN-dated entries, at zero.
std::vector<ActivityStats::RuleTotals> ActivityTotals::byRule(Date since) const {
    std::vector<ActivityStats::RuleTotals> rows;
    rows.reserve(m_rules.size());
    for (const auto& [name, days] : m_rules) {
        ActivityStats::RuleTotals row{name, {}, {}};
        Would sums;
        for (auto day = days.lower_bound(since); day != days.end(); ++day) {
            ActivityStats::add(row.freed, day->second.freed);
            sums += day->second.would;
        }
        row.would = would(sums);
        rows.push_back(std::move(row));
    }
    ActivityStats::sortRows(rows);
    return rows;
}

} // namespace pelmora
