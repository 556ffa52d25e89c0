#pragma once

#include "core/store/ActivityEntry.h"
#include "core/store/Calendar.h"
#include "core/store/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelmora {

// Memory over a number of rule actions. Sums stop at the largest count instead of wrapping.
struct FreedTotals {
    std::int64_t actions = 0;
    std::uint64_t memory = 0;
    std::uint64_t compressed = 0;

    bool operator==(const FreedTotals&) const = default;
};

// What the rules freed, and what those in Log Only would have freed, read from the activity log.
namespace ActivityStats {

struct Day {
    // The first instant of the calendar day.
    Date day;
    std::uint64_t memory = 0;

    bool operator==(const Day&) const = default;
};

struct RuleTotals {
    std::string rule;
    FreedTotals freed;
    FreedTotals would;

    bool operator==(const RuleTotals&) const = default;
};

// What an entry counts as freed, whatever its date: its measured `freed`, or its whole memory when a
// termination was logged without a measurement; none when it freed nothing.
struct Amount {
    std::uint64_t memory = 0;
    std::uint64_t compressed = 0;
};
std::optional<Amount> freedBy(const ActivityEntry& entry);
// Whether a Log Only entry counts toward what would have been freed: lowering a priority frees nothing.
bool wouldCount(const ActivityEntry& entry);
// Log Only entries under one key count once: the rule and the subject key, or without one, the subject
// and the memory.
std::string wouldKey(const ActivityEntry& entry);
// Adds up in place, stopping at the largest count instead of wrapping.
void add(FreedTotals& totals, const FreedTotals& more);
// Most freed first, then most that would be freed, then by name.
void sortRows(std::vector<RuleTotals>& rows);

// Entries dated at or after `since` that freed memory: their measured `freed`, or their whole memory
// when a termination was logged without a measurement.
FreedTotals freed(const std::vector<ActivityEntry>& entries, Date since);

// Log Only entries since `since`, each rule and subject once at its largest memory. Lowering a
// priority frees nothing and is left out.
FreedTotals wouldFree(const std::vector<ActivityEntry>& entries, Date since);

// Memory freed on each of the `days` calendar days up to the one holding `endingOn` (at least one),
// oldest first.
std::vector<Day> daily(const std::vector<ActivityEntry>& entries, int days, Date endingOn,
                       const Calendar& calendar);

// One row per rule name in the log, most freed first, then most that would be freed, then by name.
std::vector<RuleTotals> byRule(const std::vector<ActivityEntry>& entries, Date since);

} // namespace ActivityStats

} // namespace pelmora
