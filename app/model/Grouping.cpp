#include "app/model/Grouping.h"

namespace pelmora {

namespace {

// Indexed by the case, in declaration order.
constexpr std::array<std::string_view, 3> rawValues{"apps", "projects", "all"};
constexpr std::array<std::string_view, 3> labels{"By App", "By Project", "All Processes"};

} // namespace

std::string_view rawValue(Grouping grouping) {
    return rawValues.at(static_cast<std::size_t>(grouping));
}

std::optional<Grouping> groupingFromRawValue(std::string_view raw) {
    for (auto grouping : allGroupings)
        if (rawValue(grouping) == raw)
            return grouping;
    return std::nullopt;
}

std::string_view label(Grouping grouping) {
    return labels.at(static_cast<std::size_t>(grouping));
}

} // namespace pelmora
