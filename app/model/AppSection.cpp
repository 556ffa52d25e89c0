#include "app/model/AppSection.h"

namespace pelmora {

std::string_view rawValue(AppSection section) {
    switch (section) {
    case AppSection::processes:
        return "processes";
    case AppSection::projects:
        return "projects";
    case AppSection::suggestions:
        return "suggestions";
    case AppSection::history:
        return "history";
    case AppSection::stats:
        return "stats";
    case AppSection::rules:
        return "rules";
    case AppSection::activity:
        return "activity";
    }
    return {};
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
