#pragma once

#include "core/store/ActivityEntry.h"

#include <array>
#include <optional>
#include <string_view>

namespace pelmora {

// Which entries of the activity log the Activity section lists. Kept in the settings by raw value.
enum class ActivityFilter { all, actions, logOnly };

namespace ActivityFilters {

inline constexpr std::array<ActivityFilter, 3> allCases{ActivityFilter::all, ActivityFilter::actions,
                                                        ActivityFilter::logOnly};

// "all", "actions", "logOnly".
std::string_view rawValue(ActivityFilter filter);
// Exact, case-sensitive; none for anything else.
std::optional<ActivityFilter> fromRawValue(std::string_view raw);
// "All", "Actions", "Log Only".
std::string_view title(ActivityFilter filter);
// Actions are what a rule really did; Log Only entries what it would have done.
bool passes(ActivityFilter filter, const ActivityEntry& entry);

} // namespace ActivityFilters
} // namespace pelmora
