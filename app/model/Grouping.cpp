#include "app/model/Grouping.h"

namespace pelmora {

std::string_view rawValue(Grouping grouping) {
    switch (grouping) {
    case Grouping::apps:
        return "apps";
    case Grouping::projects:
        return "projects";
    case Grouping::all:
        return "all";
    }
    return {};
}

std::optional<Grouping> groupingFromRawValue(std::string_view raw) {
    for (auto grouping : allGroupings)
        if (rawValue(grouping) == raw)
            return grouping;
    return std::nullopt;
}

std::string_view label(Grouping grouping) {
    switch (grouping) {
    case Grouping::apps:
        return "By App";
    case Grouping::projects:
        return "By Project";
    case Grouping::all:
        return "All Processes";
    }
    return {};
}

} // namespace pelmora
