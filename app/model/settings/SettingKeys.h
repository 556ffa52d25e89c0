#pragma once

#include "core/store/Date.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

// Every user setting once: its key in the settings file and on the command line, its type, what it reads
// as while never written, and its limits. Defaults reads, writes and takes arguments by these; Settings
// signals each change as the key's name followed by "Changed".
namespace pelmora::setting {

// A stored value of another type than its key's reads as the key's fallback.
struct Flag {
    using Type = bool;
    std::string_view name;
    bool fallback = false;
    // Also a stored number (true when not zero) or text (true when it starts with Y, y, T, t or a digit
    // 1-9) counts, as hand-edited files hold them.
    bool lenient = false;
};

struct Integer {
    using Type = std::int64_t;
    std::string_view name;
    std::int64_t fallback = 0;
    // Stored as given; the program keeps it within these where it uses it.
    std::int64_t min = std::numeric_limits<std::int64_t>::min();
    std::int64_t max = std::numeric_limits<std::int64_t>::max();

    constexpr std::int64_t clamp(std::int64_t value) const { return std::clamp(value, min, max); }
};

// A moment, stored as seconds since 2001 like the other stored files.
struct Moment {
    using Type = Date;
    std::string_view name;
    Date fallback = Date::distantPast();
};

struct Text {
    using Type = std::string;
    std::string_view name;
    std::string_view fallback;
};

// Names to dates; one value that is no date makes the whole setting read as empty.
struct Dates {
    using Type = std::map<std::string, Date>;
    std::string_view name;
};

// Taken from the command line only, never from the file.
struct Argument {
    using Type = std::optional<std::string>;
    std::string_view name;
};

inline constexpr Flag showInMenuBar{"showInMenuBar", true};
// Seconds between samples while a window is open.
inline constexpr Integer openInterval{"openInterval", 5, 2, 60};
inline constexpr Flag notifyOnAction{"notifyOnAction", true};
inline constexpr Flag notifyAboutSuggestions{"notifyAboutSuggestions", true};
inline constexpr Flag warnSwapGrowth{"warnSwapGrowth", true};
inline constexpr Flag backupToICloud{"backupToICloud", false, true};
inline constexpr Flag rulesPaused{"rulesPaused", false, true};
// Suggestion ids hidden until a date.
inline constexpr Dates hiddenSuggestions{"hiddenSuggestions"};
inline constexpr Moment lastSwapWarning{"lastSwapWarning"};
inline constexpr Moment lastSuggestionNotice{"lastSuggestionNotice"};
// Raw values of the views' choices; the views turn them into cases.
inline constexpr Text activityFilter{"activityFilter", "all"};
inline constexpr Text grouping{"grouping", "apps"};
// Hours.
inline constexpr Integer historyRange{"historyRange", 6};
inline constexpr Text statsPeriod{"statsPeriod", "week"};
// Set by the user only (file or command line), never by the program.
inline constexpr Flag demo{"demo", false, true};
// A folder saved in the file would make every start render and quit.
inline constexpr Argument renderSnapshots{"renderSnapshots"};

// What the program changes, each with its signal.
inline constexpr std::tuple changeable{
    showInMenuBar, openInterval,      notifyOnAction,  notifyAboutSuggestions, warnSwapGrowth, backupToICloud,
    rulesPaused,   hiddenSuggestions, lastSwapWarning, lastSuggestionNotice,   activityFilter, grouping,
    historyRange,  statsPeriod};
// What is fixed for the run: read at start only.
inline constexpr std::tuple fixed{demo, renderSnapshots};

// Call `f` with each key.
template <class F>
constexpr void forEachChangeable(F&& f) {
    std::apply([&](const auto&... key) { (f(key), ...); }, changeable);
}
template <class F>
constexpr void forEach(F&& f) {
    forEachChangeable(f);
    std::apply([&](const auto&... key) { (f(key), ...); }, fixed);
}

} // namespace pelmora::setting
