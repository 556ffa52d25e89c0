#include "app/ui/activity/ActivityFilter.h"

namespace pelmora::ActivityFilters {

std::string_view rawValue(ActivityFilter filter) {
    switch (filter) {
    case ActivityFilter::all:
        return "all";
    case ActivityFilter::actions:
        return "actions";
    case ActivityFilter::logOnly:
        return "logOnly";
    }
    return {};
}

std::optional<ActivityFilter> fromRawValue(std::string_view raw) {
    for (auto filter : allCases)
        if (rawValue(filter) == raw)
            return filter;
    return std::nullopt;
}

std::string_view title(ActivityFilter filter) {
    switch (filter) {
    case ActivityFilter::all:
        return "All";
    case ActivityFilter::actions:
        return "Actions";
    case ActivityFilter::logOnly:
        return "Log Only";
    }
    return {};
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
