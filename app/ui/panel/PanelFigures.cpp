/*
 * Pure helpers that turn model values into the tray panel's texts and its position on screen, with
 * no widgets involved. Lines are picked by CPU or memory, rows are spoken with their units, labels
 * are chosen for the suggestion and activity lines, and placement with heightWithin keep the panel
 * inside a screen's free area with a 6 px gap.
 */
#include "app/ui/panel/PanelFigures.h"

#include "app/model/suggestions/SuggestionKinds.h"
#include "app/model/text/Format.h"
#include "core/suggestions/Cores.h"

#include <algorithm>
#include <cmath>

namespace pelmora::PanelFigures {

namespace {

// Room kept between the panel and the icon or the screen's edge.
constexpr int gap = 6;

} // namespace

// The comparison is strict, so on a tie the earliest line is kept.
std::optional<std::size_t> busiest(const std::vector<Line>& lines) {
    std::optional<std::size_t> choice;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!choice || lines[i].cpu > lines[*choice].cpu)
            choice = i;
    return choice;
}

// Copies up to count lines in largestFirst's order; count 7 over 3 lines gives 3.
std::vector<Line> largest(const std::vector<Line>& lines, std::size_t count) {
    auto order = Line::largestFirst(lines);
    std::vector<Line> out;
    for (std::size_t i = 0; i < std::min(count, order.size()); ++i)
        out.push_back(*order[i]);
    return out;
}

std::string largestSpoken(const Line& line, Date now, const Locale& locale) {
    constexpr double minute = 60;
    constexpr double day = 86400;
    // Whole minutes stay exact in a double far beyond any real span.
    constexpr double longest = 1e15;
    double span = now - line.unusedSince;
    std::string unused = "less than a minute";
    if (span >= minute) {
        // Capped so the conversion to int64 below cannot overflow.
        span = std::min(span, longest);
        // As the row shows it: minutes below a day, whole hours from a day on.
        auto minutes = static_cast<std::int64_t>(span >= day ? std::floor(span / 3600) * 60 : span / minute);
        unused = Format::minutesInFull(minutes, locale);
    }
    return line.title + ", unused for " + unused + ", memory " + Format::bytes(line.memory, locale);
}

std::string kindLabel(Suggestion::Kind kind) {
    return std::string(SuggestionKinds::heading(kind));
}

std::string suggestionSize(const Suggestion& suggestion, const Locale& locale) {
    if (suggestion.cpu)
        return cores(*suggestion.cpu, std::nullopt, locale);
    return Format::bytes(suggestion.memory, locale);
}

std::string showTitle(std::size_t visible) {
    // 3 gives "Show"; 4 gives "Show All 4".
    if (visible < 4)
        return "Show";
    return "Show All " + std::to_string(visible);
}

std::string activityText(const ActivityEntry& entry) {
    return entry.outcome + ": " + entry.subject;
}

std::string trayToolTip(bool memoryTight) {
    return memoryTight ? "Pelmora, memory is tight" : "Pelmora";
}

QPoint placement(const QRect& icon, const QRect& screen, const QSize& panel, std::optional<QPoint> pointer) {
    int left = screen.left() + gap;
    // right never falls below left, so a panel wider than the screen starts at its left edge. On a
    // 1920-wide screen, a 340-wide panel gives right = 1920 - 6 - 340 = 1574.
    int right = std::max(left, screen.right() + 1 - gap - panel.width());
    int top = screen.top() + gap;
    int bottom = std::max(top, screen.bottom() + 1 - gap - panel.height());
    QRect anchor = icon;
    // A pointer stands in as a 1×1 anchor only when the icon rect is invalid or empty.
    if ((!anchor.isValid() || anchor.isEmpty()) && pointer)
        anchor = QRect(*pointer, QSize(1, 1));
    if (!anchor.isValid() || anchor.isEmpty())
        return {right, top};
    // The panel is centred on the anchor and then clamped: an icon centred at x 1900 wants 1730
    // and is clamped to 1574.
    int x = std::clamp(anchor.center().x() - panel.width() / 2, left, right);
    // An anchor above the screen's middle puts the panel 6 px below it; otherwise it sits 6 px
    // above, and y is then clamped into the free area.
    bool below = anchor.center().y() < screen.center().y();
    int y = below ? anchor.bottom() + 1 + gap : anchor.top() - gap - panel.height();
    return {x, std::clamp(y, top, bottom)};
}

int heightWithin(const QRect& screen) {
    // 720 gives 708; the result is never negative.
    return std::max(0, screen.height() - 2 * gap);
}

} // namespace pelmora::PanelFigures
