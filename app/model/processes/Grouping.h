#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace pelmora {

// How process rows become lines. The raw value is what the user's choice is stored as.
enum class Grouping { apps, projects, all };

// In the order a picker shows them.
inline constexpr std::array<Grouping, 3> allGroupings{Grouping::apps, Grouping::projects, Grouping::all};

std::string_view rawValue(Grouping grouping);
// None for any text that is not exactly one of the raw values.
std::optional<Grouping> groupingFromRawValue(std::string_view raw);
// What the Group picker shows for it.
std::string_view label(Grouping grouping);

} // namespace pelmora
