#include "app/ui/stats/StatsPeriod.h"

namespace pelmora {

std::string_view rawValue(StatsPeriod period) {
    switch (period) {
    case StatsPeriod::week:
        return "week";
    case StatsPeriod::month:
        return "month";
    case StatsPeriod::all:
        return "all";
    }
    return {};
}

std::string_view title(StatsPeriod period) {
    switch (period) {
    case StatsPeriod::week:
        return "7 Days";
    case StatsPeriod::month:
        return "30 Days";
    case StatsPeriod::all:
        return "All Time";
    }
    return {};
}

std::optional<StatsPeriod> statsPeriodFromRawValue(std::string_view raw) {
    for (StatsPeriod period : allStatsPeriods)
        if (rawValue(period) == raw)
            return period;
    return std::nullopt;
}

StatsPeriod statsPeriodSetting(const std::string& stored) {
    return statsPeriodFromRawValue(stored).value_or(StatsPeriod::week);
}

} // namespace pelmora
