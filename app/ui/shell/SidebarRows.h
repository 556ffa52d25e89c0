#pragma once

#include "app/model/AppSection.h"
#include "core/rules/Rule.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace pelmora {

// What the main window's sidebar shows for each section.
namespace SidebarRows {

std::string_view title(AppSection section);
// A freedesktop icon name; the icon theme may not have it.
std::string_view iconName(AppSection section);
// Our own icon, used where the theme has none.
std::string_view fallbackIcon(AppSection section);

// The count on the section's row; 0 shows none. Suggestions count the visible ones, Rules the rules that
// act or only log.
std::size_t badge(AppSection section, std::size_t visibleSuggestions, const std::vector<Rule>& rules);

} // namespace SidebarRows

} // namespace pelmora
