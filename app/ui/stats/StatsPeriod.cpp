#include "app/ui/stats/StatsPeriod.h"

#include "core/store/EnumTable.h"

namespace pelmora {

namespace {

constexpr EnumTable<StatsPeriod, 3> periods{{{
    {StatsPeriod::week, "week", "7 Days"},
    {StatsPeriod::month, "month", "30 Days"},
    {StatsPeriod::all, "all", "All Time"},
}}};
static_assert(periods.allCases() == allStatsPeriods);

} // namespace

std::string_view rawValue(StatsPeriod period) {
    return periods.rawValue(period);
}

std::string_view title(StatsPeriod period) {
    return periods.title(period);
}

std::optional<StatsPeriod> statsPeriodFromRawValue(std::string_view raw) {
    return periods.fromRawValue(raw);
}

StatsPeriod statsPeriodSetting(const std::string& stored) {
    return statsPeriodFromRawValue(stored).value_or(StatsPeriod::week);
}

} // namespace pelmora
