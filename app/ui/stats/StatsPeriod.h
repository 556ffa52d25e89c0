#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

// The span of days the Stats section adds up. The raw value is what the settings keep.
enum class StatsPeriod { week, month, all };

inline constexpr std::array<StatsPeriod, 3> allStatsPeriods{StatsPeriod::week, StatsPeriod::month,
                                                            StatsPeriod::all};

std::string_view rawValue(StatsPeriod period);
// "7 Days", "30 Days", "All Time".
std::string_view title(StatsPeriod period);
std::optional<StatsPeriod> statsPeriodFromRawValue(std::string_view raw);
// The stored setting as a period: a week for anything else than the three raw values.
StatsPeriod statsPeriodSetting(const std::string& stored);

} // namespace pelmora
