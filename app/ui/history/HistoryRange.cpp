#include "app/ui/history/HistoryRange.h"

namespace pelmora {

std::string_view label(HistoryRange range) {
    switch (range) {
    case HistoryRange::hour:
        return "1 Hour";
    case HistoryRange::sixHours:
        return "6 Hours";
    case HistoryRange::day:
        return "24 Hours";
    }
    return {};
}

double lookBack(HistoryRange range) {
    return static_cast<double>(static_cast<int>(range)) * 3600;
}

std::optional<HistoryRange> historyRangeFromRawValue(std::int64_t raw) {
    for (HistoryRange range : allHistoryRanges)
        if (static_cast<std::int64_t>(range) == raw)
            return range;
    return std::nullopt;
}

HistoryRange historyRangeSetting(std::int64_t stored) {
    return historyRangeFromRawValue(stored).value_or(HistoryRange::sixHours);
}

} // namespace pelmora
