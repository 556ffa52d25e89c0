#include "app/ui/activity/ActivityFilter.h"

#include "core/store/EnumTable.h"

namespace pelmora::ActivityFilters {

namespace {

constexpr EnumTable<ActivityFilter, 3> filters{{{
    {ActivityFilter::all, "all", "All"},
    {ActivityFilter::actions, "actions", "Actions"},
    {ActivityFilter::logOnly, "logOnly", "Log Only"},
}}};
static_assert(filters.allCases() == allCases);

} // namespace

std::string_view rawValue(ActivityFilter filter) {
    return filters.rawValue(filter);
}

std::optional<ActivityFilter> fromRawValue(std::string_view raw) {
    return filters.fromRawValue(raw);
}

std::string_view title(ActivityFilter filter) {
    return filters.title(filter);
}

bool passes(ActivityFilter filter, const ActivityEntry& entry) {
    switch (filter) {
    case ActivityFilter::all:
        return true;
    case ActivityFilter::actions:
        return !entry.dryRun;
    case ActivityFilter::logOnly:
        return entry.dryRun;
    }
    return true;
}

} // namespace pelmora::ActivityFilters
