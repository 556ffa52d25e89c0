#include "app/model/AppSection.h"

namespace pelmora {

std::string_view rawValue(AppSection section) {
    // Indexed by the case, in declaration order.
    static constexpr std::array<std::string_view, 7> rawValues{
        "processes", "projects", "suggestions", "history", "stats", "rules", "activity"};
    return rawValues.at(static_cast<std::size_t>(section));
}

std::optional<AppSection> appSectionFromRawValue(std::string_view raw) {
    for (auto section : allAppSections)
        if (rawValue(section) == raw)
            return section;
    return std::nullopt;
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
