#include "app/ui/panel/PanelFigures.h"
#include "support/Locales.h"
#include "support/Units.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using testing::english;
using testing::german;
using testing::MiB;

Line line(std::string title, std::uint64_t memory, double cpu) {
    Line out;
    out.id = "cmd:" + title;
    out.title = std::move(title);
    out.memory = memory;
    out.cpu = cpu;
    return out;
}

std::vector<std::string> titles(const std::vector<Line>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        out.push_back(l.title);
    return out;
}

TEST(PanelFigures, BusiestIsTheFirstWithTheHighestShare) {
    struct Case {
        std::vector<Line> lines;
        std::optional<std::size_t> busiest;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{line("a", 1, 0)}, 0},
        {{line("a", 1, 5), line("b", 9, 30), line("c", 2, 30)}, 1},
        {{line("a", 1, 0), line("b", 9, 0)}, 0},
        {{line("a", 1, 2), line("b", 9, 1), line("c", 2, 3)}, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PanelFigures::busiest(c.lines), c.busiest) << c.lines.size();

    // Chosen among every line, also one that is not among the seven largest.
    std::vector<Line> many;
    for (int i = 0; i < 9; ++i)
        many.push_back(line("l" + std::to_string(i), static_cast<std::uint64_t>(100 - i) * MiB, 0));
    many[8].cpu = 40;
    EXPECT_EQ(PanelFigures::busiest(many), 8u);
    auto largest = PanelFigures::largest(many);
    EXPECT_EQ(largest.size(), 7u);
    EXPECT_EQ(largest.back().title, "l6");
}

TEST(PanelFigures, LargestSevenKeepTheBuildersOrderForEqualMemory) {
    struct Case {
        std::vector<Line> lines;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {{}, {}},
        {{line("a", 5, 0), line("b", 9, 0), line("c", 5, 0), line("d", 7, 0), line("e", 5, 0)},
         {"b", "d", "a", "c", "e"}},
        {{line("a", 1, 0), line("b", 2, 0), line("c", 3, 0), line("d", 4, 0), line("e", 5, 0),
          line("f", 6, 0), line("g", 7, 0), line("h", 8, 0)},
         {"h", "g", "f", "e", "d", "c", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(PanelFigures::largest(c.lines)), c.titles);
}

// Read out, each figure says what it is, and the span is in words to the unit the row shows.
TEST(PanelFigures, LargestRowsAreSpokenWithWhatTheirFiguresAre) {
    const Date now = Date::fromUnix(1'750'000'000);
    struct Case {
        double unusedFor;
        const char* spoken;
    };
    const Case cases[] = {
        {0, "Google Chrome, unused for less than a minute, memory 3.16 GB"},
        {59.9, "Google Chrome, unused for less than a minute, memory 3.16 GB"},
        // Since a moment after now, as a clock that stepped back gives.
        {-30, "Google Chrome, unused for less than a minute, memory 3.16 GB"},
        {60, "Google Chrome, unused for 1 minute, memory 3.16 GB"},
        {3600 + 61, "Google Chrome, unused for 1 hour and 1 minute, memory 3.16 GB"},
        // From a day on, minutes are cut as the row cuts them ("1d 2h").
        {86400 + 2 * 3600 + 59 * 60, "Google Chrome, unused for 1 day and 2 hours, memory 3.16 GB"},
        {3 * 86400, "Google Chrome, unused for 3 days, memory 3.16 GB"},
    };
    Line chrome = line("Google Chrome", 3236 * MiB, 0);
    for (const Case& c : cases) {
        chrome.unusedSince = now - c.unusedFor;
        EXPECT_EQ(PanelFigures::largestSpoken(chrome, now, english), c.spoken) << c.unusedFor;
    }
    // A line never used since the distant past reads a span of days like any other.
    chrome.unusedSince = Date::distantPast();
    std::string never = PanelFigures::largestSpoken(chrome, now, english);
    EXPECT_TRUE(never.starts_with("Google Chrome, unused for ") && never.find(" days") != std::string::npos &&
                never.ends_with(", memory 3.16 GB"))
        << never;
}

TEST(PanelFigures, SuggestionTexts) {
    using Kind = Suggestion::Kind;
    const std::pair<Kind, const char*> kinds[] = {
        {Kind::simulator, "Simulator left booted"}, {Kind::leftRunning, "Left running"},
        {Kind::growing, "Growing steadily"},        {Kind::duplicate, "Running twice"},
        {Kind::busy, "Keeping the CPU busy"},       {Kind::idle, "Idle"},
    };
    for (auto [kind, label] : kinds)
        EXPECT_EQ(PanelFigures::kindLabel(kind), label);

    Suggestion busy;
    busy.memory = 300 * MiB;
    busy.cpu = 250;
    EXPECT_EQ(PanelFigures::suggestionSize(busy, english), "2.5 cores");
    EXPECT_EQ(PanelFigures::suggestionSize(busy, german), "2,5 cores");
    Suggestion idle;
    idle.memory = 300 * MiB;
    EXPECT_EQ(PanelFigures::suggestionSize(idle, english), "300 MB");

    const std::pair<std::size_t, const char*> titles[] = {
        {1, "Show"}, {3, "Show"}, {4, "Show All 4"}, {12, "Show All 12"}};
    for (auto [count, title] : titles)
        EXPECT_EQ(PanelFigures::showTitle(count), title);
}

TEST(PanelFigures, TrayToolTip) {
    EXPECT_EQ(PanelFigures::trayToolTip(false), "Pelmora");
    EXPECT_EQ(PanelFigures::trayToolTip(true), "Pelmora, memory is tight");
}

TEST(PanelFigures, PlacedAtTheIconElseAtThePointerElseTopRight) {
    const QRect screen(0, 0, 1280, 1024);
    const QSize panel(340, 500);
    struct Case {
        QRect icon;
        std::optional<QPoint> pointer;
        QRect screen;
        QPoint at;
    };
    const Case cases[] = {
        // No place known: the top right corner.
        {QRect(), {}, screen, {1280 - 6 - 340, 6}},
        {QRect(), {}, QRect(1280, 0, 1920, 1080), {1280 + 1920 - 6 - 340, 6}},
        // A top panel: under the icon, centred on it.
        {QRect(600, 0, 24, 24), {}, screen, {611 - 170, 30}},
        // Near the right edge the panel stays on screen.
        {QRect(1250, 0, 24, 24), {}, screen, {1280 - 6 - 340, 30}},
        {QRect(2, 0, 24, 24), {}, screen, {6, 30}},
        // A bottom panel: above the icon.
        {QRect(1200, 1000, 24, 24), {}, screen, {1280 - 6 - 340, 1000 - 6 - 500}},
        // A free area that starts below a top bar.
        {QRect(), {}, QRect(0, 32, 1280, 992), {1280 - 6 - 340, 38}},
        // A tray that tells no icon's place: at the pointer that clicked, above it near a bottom edge.
        {QRect(), QPoint(1200, 1010), screen, {1280 - 6 - 340, 1010 - 6 - 500}},
        {QRect(), QPoint(700, 1010), screen, {700 - 170, 1010 - 6 - 500}},
        {QRect(), QPoint(30, 12), screen, {6, 12 + 1 + 6}},
        {QRect(), QPoint(640, 40), QRect(0, 32, 1280, 992), {640 - 170, 40 + 1 + 6}},
        {QRect(), QPoint(1280 + 960, 1075), QRect(1280, 0, 1920, 1080), {1280 + 960 - 170, 1075 - 6 - 500}},
        // The icon's place, where known, comes first.
        {QRect(600, 0, 24, 24), QPoint(1200, 1010), screen, {611 - 170, 30}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PanelFigures::placement(c.icon, c.screen, panel, c.pointer), c.at)
            << c.icon.x() << "," << c.icon.y() << " pointer " << c.pointer.value_or(QPoint(-1, -1)).x() << ","
            << c.pointer.value_or(QPoint(-1, -1)).y();
    // A panel taller than the screen starts at its top.
    EXPECT_EQ(PanelFigures::placement(QRect(1200, 1000, 24, 24), screen, QSize(340, 2000)).y(), 6);
    EXPECT_EQ(PanelFigures::placement(QRect(), screen, QSize(340, 2000), QPoint(1200, 1010)).y(), 6);
}

} // namespace
} // namespace pelmora
