#include "app/model/AppSection.h"

#include "core/store/EnumTable.h"

namespace pelmora {

namespace {

constexpr EnumTable<AppSection, 7> sections{{{
    {AppSection::processes, "processes", "Processes"},
    {AppSection::projects, "projects", "Projects"},
    {AppSection::suggestions, "suggestions", "Suggestions"},
    {AppSection::history, "history", "History"},
    {AppSection::stats, "stats", "Stats"},
    {AppSection::rules, "rules", "Rules"},
    {AppSection::activity, "activity", "Activity"},
}}};
static_assert(sections.allCases() == allAppSections);

} // namespace

std::string_view rawValue(AppSection section) {
    return sections.rawValue(section);
}

std::optional<AppSection> appSectionFromRawValue(std::string_view raw) {
    return sections.fromRawValue(raw);
}

std::string_view title(AppSection section) {
    return sections.title(section);
}

std::span<const AppSectionGroup> appSectionGroups() {
    // The groups are consecutive runs of the declaration order.
    static constexpr std::span<const AppSection> all(allAppSections);
    static constexpr std::array<AppSectionGroup, 3> groups{{
        {"Now", all.subspan(0, 3)},
        {"Over Time", all.subspan(3, 2)},
        {"Automation", all.subspan(5, 2)},
    }};
    return groups;
}

} // namespace pelmora
