#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace pelmora {

// The sections of the main window. Raw values travel in notifications and name screenshot files.
enum class AppSection { processes, projects, suggestions, history, stats, rules, activity };

inline constexpr std::array<AppSection, 7> allAppSections{
    AppSection::processes, AppSection::projects, AppSection::suggestions, AppSection::history,
    AppSection::stats,     AppSection::rules,    AppSection::activity};

std::string_view rawValue(AppSection section);
// Exact, case-sensitive match of a raw value; none for anything else.
std::optional<AppSection> appSectionFromRawValue(std::string_view raw);
// "Processes", "Projects", ...: its name in the sidebar.
std::string_view title(AppSection section);

// A titled run of sections in the sidebar; the title is unique.
struct AppSectionGroup {
    std::string_view title;
    std::span<const AppSection> sections;
};

// "Now", "Over Time", "Automation": every section once, in declaration order.
std::span<const AppSectionGroup> appSectionGroups();

} // namespace pelmora
