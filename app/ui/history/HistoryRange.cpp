#include "app/ui/history/HistoryRange.h"

#include "core/store/EnumTable.h"

namespace pelmora {

namespace {

// Stored as hours.
constexpr EnumTable<HistoryRange, 3, std::int64_t> ranges{{{
    {HistoryRange::hour, 1, "1 Hour"},
    {HistoryRange::sixHours, 6, "6 Hours"},
    {HistoryRange::day, 24, "24 Hours"},
}}};
static_assert(ranges.allCases() == allHistoryRanges);

} // namespace

std::string_view label(HistoryRange range) {
    return ranges.title(range);
}

double lookBack(HistoryRange range) {
    return static_cast<double>(static_cast<int>(range)) * 3600;
}

std::optional<HistoryRange> historyRangeFromRawValue(std::int64_t raw) {
    return ranges.fromRawValue(raw);
}

HistoryRange historyRangeSetting(std::int64_t stored) {
    return historyRangeFromRawValue(stored).value_or(HistoryRange::sixHours);
}

} // namespace pelmora
