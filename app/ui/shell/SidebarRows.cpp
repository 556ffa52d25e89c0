#include "app/ui/shell/SidebarRows.h"

#include <algorithm>
#include <array>

namespace pelmora {

namespace {

struct Row {
    std::string_view iconName;
    std::string_view fallbackIcon;
};

// Indexed by the section, in declaration order.
constexpr std::array<Row, 7> rows{{
    {"utilities-system-monitor", ":/shell/icons/processes.svg"},
    {"folder", ":/shell/icons/projects.svg"},
    {"dialog-information", ":/shell/icons/suggestions.svg"},
    {"document-open-recent", ":/shell/icons/history.svg"},
    {"x-office-spreadsheet", ":/shell/icons/stats.svg"},
    {"preferences-system", ":/shell/icons/rules.svg"},
    {"view-list-details", ":/shell/icons/activity.svg"},
}};

const Row& row(AppSection section) {
    return rows.at(static_cast<std::size_t>(section));
}

} // namespace

std::string_view SidebarRows::title(AppSection section) {
    return pelmora::title(section);
}

std::string_view SidebarRows::iconName(AppSection section) {
    return row(section).iconName;
}

std::string_view SidebarRows::fallbackIcon(AppSection section) {
    return row(section).fallbackIcon;
}

std::size_t SidebarRows::badge(AppSection section, std::size_t visibleSuggestions,
                               const std::vector<Rule>& rules) {
    switch (section) {
    case AppSection::suggestions:
        return visibleSuggestions;
    case AppSection::rules:
        return static_cast<std::size_t>(
            std::ranges::count_if(rules, [](const Rule& rule) { return rule.enabled; }));
    default:
        return 0;
    }
}

} // namespace pelmora
