#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelmora {

// How far back the History section looks. The raw value, in hours, is what the settings keep.
enum class HistoryRange { hour = 1, sixHours = 6, day = 24 };

inline constexpr std::array<HistoryRange, 3> allHistoryRanges{HistoryRange::hour, HistoryRange::sixHours,
                                                              HistoryRange::day};

std::string_view label(HistoryRange range);
// Seconds.
double lookBack(HistoryRange range);
std::optional<HistoryRange> historyRangeFromRawValue(std::int64_t raw);
// The stored setting as a range: 6 Hours for anything else than 1, 6 or 24.
HistoryRange historyRangeSetting(std::int64_t stored);

} // namespace pelmora
