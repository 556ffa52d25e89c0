#pragma once

#include "app/model/processes/Line.h"
#include "app/model/text/UserLocale.h"
#include "core/store/ActivityEntry.h"
#include "core/store/Date.h"
#include "core/suggestions/Suggestion.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What the tray panel shows and where it opens, from plain values.
namespace pelmora::PanelFigures {

// Rows of "Largest right now" and suggestions shown at most.
inline constexpr std::size_t largestCount = 7;
inline constexpr std::size_t suggestionCount = 3;

// The first line with the highest CPU share, among all of them; none without lines.
std::optional<std::size_t> busiest(const std::vector<Line>& lines);
// The lines with the most memory, largest first; lines of equal memory keep their order.
std::vector<Line> largest(const std::vector<Line>& lines, std::size_t count = largestCount);

// A row of "Largest right now" as a screen reader says it, each figure with what it is:
// "Google Chrome, unused for less than a minute, memory 3.16 GB". The span is said in words to the unit
// the row shows.
std::string largestSpoken(const Line& line, Date now, const Locale& locale = userLocale());

// The same heading as the Suggestions section gives the kind.
std::string kindLabel(Suggestion::Kind kind);
// Busy cores for a suggestion about CPU, its memory otherwise.
std::string suggestionSize(const Suggestion& suggestion, const Locale& locale = userLocale());
// "Show" below four visible suggestions, then "Show All " and their number.
std::string showTitle(std::size_t visible);
// "Terminated: Slack".
std::string activityText(const ActivityEntry& entry);

// The tray icon's tooltip and its accessible name.
std::string trayToolTip(bool memoryTight);

// Where the panel's top-left corner goes: under the tray icon when its place is known (above it when
// the icon sits in the lower half of the screen), else likewise at the pointer that clicked the icon
// (a tray that tells no icon's place), else at the top right of the screen; always inside the screen's
// free area.
QPoint placement(const QRect& icon, const QRect& screen, const QSize& panel,
                 std::optional<QPoint> pointer = std::nullopt);
// The panel's greatest height on that free area of a screen, its edges clear of the screen's.
int heightWithin(const QRect& screen);

} // namespace pelmora::PanelFigures
