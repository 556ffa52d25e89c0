#include "app/ui/shell/SidebarRows.h"

#include <algorithm>
#include <array>

namespace pelmora {

namespace {

struct Row {
    std::string_view title;
    std::string_view iconName;
    std::string_view fallbackIcon;
};

// Indexed by the section, in declaration order.
constexpr std::array<Row, 7> rows{{
    {"Processes", "utilities-system-monitor", ":/shell/icons/processes.svg"},
    {"Projects", "folder", ":/shell/icons/projects.svg"},
    {"Suggestions", "dialog-information", ":/shell/icons/suggestions.svg"},
    {"History", "document-open-recent", ":/shell/icons/history.svg"},
    {"Stats", "x-office-spreadsheet", ":/shell/icons/stats.svg"},
    {"Rules", "preferences-system", ":/shell/icons/rules.svg"},
    {"Activity", "view-list-details", ":/shell/icons/activity.svg"},
}};

const Row& row(AppSection section) {
    return rows.at(static_cast<std::size_t>(section));
}

} // namespace

std::string_view SidebarRows::title(AppSection section) {
    return row(section).title;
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
