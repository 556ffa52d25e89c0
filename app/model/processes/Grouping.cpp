#include "app/model/processes/Grouping.h"

#include "core/store/EnumTable.h"

namespace pelmora {

namespace {

constexpr EnumTable<Grouping, 3> groupings{{{
    {Grouping::apps, "apps", "By App"},
    {Grouping::projects, "projects", "By Project"},
    {Grouping::all, "all", "All Processes"},
}}};
static_assert(groupings.allCases() == allGroupings);

} // namespace

std::string_view rawValue(Grouping grouping) {
    return groupings.rawValue(grouping);
}

std::optional<Grouping> groupingFromRawValue(std::string_view raw) {
    return groupings.fromRawValue(raw);
}

std::string_view label(Grouping grouping) {
    return groupings.title(grouping);
}

} // namespace pelmora
