/*
 * Tests the tray panel MenuBarPanel, built by panelParts over a testing::UiWorld whose fake
 * processes and machine feed the model. The fixture adds three processes, and each test calls
 * world.start() before building a panel. Tests then pop the panel up, take new samples with
 * world.tick(), click its buttons or press its keys, and check its parts, signals and model state.
 * The parts helper names the panel's blocks in the order they stand on screen. The last tests
 * check where the panel is placed beside its icon, and the frame and edges it draws under a light
 * and a dark palette.
 */
#include "app/ui/panel/MenuBarPanel.h"
#include "app/model/text/Format.h"
#include "app/ui/Palettes.h"
#include "app/ui/PanelOnScreen.h"
#include "app/ui/UiWorld.h"
#include "app/ui/blocks/CpuSummary.h"
#include "app/ui/blocks/FigureGrid.h"
#include "app/ui/blocks/MemorySummary.h"
#include "app/ui/blocks/PressureLabel.h"
#include "app/ui/common/ElidedLabel.h"
#include "app/ui/panel/PanelFigures.h"
#include "app/ui/shell/SectionViews.h"

#include <gtest/gtest.h>

#include <QAccessible>

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace pelmora {
namespace {

using testing::GiB;
using testing::MiB;

// Memory order (builder 900, server 600, watcher 300 MiB) differs from pid order, so the tests can
// see the largest list sort by memory.
class PanelOnFakes : public ::testing::Test {
protected:
    PanelOnFakes() {
        world.add(401, "builder", 900 * MiB);
        world.add(402, "watcher", 300 * MiB);
        world.add(403, "server", 600 * MiB);
    }

    // Uses each visible row's full text, so whether a title was elided does not change the result.
    std::vector<std::string> largestTitles(const MenuBarPanel& panel) {
        std::vector<std::string> out;
        for (const auto& row : panel.largestRows())
            if (row.row->isVisibleTo(&panel))
                out.push_back(row.title->fullText().toStdString());
        return out;
    }

    // The parts of the panel from top to bottom, by their place on screen.
    std::vector<std::string> parts(const MenuBarPanel& panel) {
        // Pairs of vertical position and name. Sorting them gives top-to-bottom order, with ties
        // broken by name, and widgets that match no block are left out.
        std::vector<std::pair<int, std::string>> shown;
        for (QWidget* widget : panel.findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(&panel))
                continue;
            std::string name;
            if (auto* frame = qobject_cast<QFrame*>(widget); frame && frame->frameShape() == QFrame::HLine)
                name = "divider";
            else if (widget == panel.memory())
                name = "memory";
            else if (widget == panel.cpu())
                name = "cpu";
            else if (widget == panel.suggestionsBlock())
                name = "suggestions";
            else if (widget == panel.activityBlock())
                name = "activity";
            else if (widget == panel.openButton()->parentWidget())
                name = "footer";
            else if (widget == panel.largestRows()[0].row->parentWidget())
                name = "largest";
            else
                continue;
            // mapTo the panel gives each block's y in the panel's own coordinates, however deeply
            // the block is nested.
            shown.emplace_back(widget->mapTo(&panel, QPoint()).y(), name);
        }
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> out;
        for (auto& [y, name] : shown)
            out.push_back(name);
        return out;
    }

    testing::UiWorld world;
};

TEST_F(PanelOnFakes, WithoutSuggestionsOrActivityTheBlocksInOrder) {
    ASSERT_TRUE(world.start());
    MenuBarPanel panel(panelParts(world.model()));
    panel.popUp(QRect());
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.width(), 340);
    EXPECT_EQ(parts(panel), (std::vector<std::string>{"memory", "divider", "cpu", "divider", "largest",
                                                      "divider", "footer"}));
    // Largest apps are expected by memory, descending, not in the order they were added.
    EXPECT_EQ(largestTitles(panel), (std::vector<std::string>{"builder", "server", "watcher"}));
    const auto& top = panel.largestRows()[0];
    EXPECT_EQ(top.memory->text().toStdString(), Format::bytes(900 * MiB));
    EXPECT_EQ(top.unused->text().toStdString(),
              Format::duration(world.model().processLines().snapshot().rows.front().unusedSince,
                               world.model().processLines().snapshot().date));
    EXPECT_EQ(top.unused->toolTip(), "Unused for");
    EXPECT_FALSE(top.icon->pixmap().isNull());
    EXPECT_FALSE(panel.pauseBox()->isChecked());
    EXPECT_EQ(panel.settingsButton()->accessibleName(), "Settings");
    EXPECT_EQ(panel.quitButton()->accessibleName(), "Quit Pelmora");
    EXPECT_EQ(panel.quitButton()->toolTip(), "Quit Pelmora");
    // A window of its own to a screen reader, named apart from the main window ("Pelmora").
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&panel)->text(QAccessible::Name), "Pelmora Tray Panel");

    // No place of the icon known: the top right of the screen.
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // With an empty icon rectangle the panel is expected at PanelFigures::placement's spot, its
    // right edge 6 px in from the screen's available right edge.
    EXPECT_EQ(panel.geometry().topLeft(), PanelFigures::placement(QRect(), screen, panel.size()));
    EXPECT_EQ(panel.geometry().right(), screen.right() - 6);
}

TEST_F(PanelOnFakes, NamesOutsideTextsAsPlainText) {
    // A name holding markup must show literally: the title keeps the raw text and uses plain text
    // format.
    world.add(404, "<b>bold</b>", 2 * GiB);
    ASSERT_TRUE(world.start());
    MenuBarPanel panel(panelParts(world.model()));
    panel.popUp(QRect());
    const auto& top = panel.largestRows()[0];
    EXPECT_EQ(top.title->fullText(), "<b>bold</b>");
    EXPECT_EQ(top.title->textFormat(), Qt::PlainText);
}

TEST_F(PanelOnFakes, BuildsOnlyWhileOpen) {
    ASSERT_TRUE(world.start());
    MenuBarPanel panel(panelParts(world.model()));
    panel.popUp(QRect());
    // The panel is hidden before the change, so the tick below must not rebuild it.
    panel.hide();

    world.add(404, "latecomer", 4 * GiB);
    // The test expects this pressure level to read as "Pressure critical" once the panel is opened
    // again.
    world.machine->memoryReading.pressureLevel = 4;
    ASSERT_TRUE(world.tick());
    EXPECT_EQ(largestTitles(panel).front(), "builder");
    EXPECT_EQ(panel.memory()->figures().pressureTitle, "Pressure normal");

    // Opening again rebuilds the panel from the latest sample, so the 4 GiB latecomer now leads
    // and the pressure title follows.
    panel.popUp(QRect());
    EXPECT_EQ(largestTitles(panel), (std::vector<std::string>{"latecomer", "builder", "server", "watcher"}));
    EXPECT_EQ(panel.memory()->figures().pressureTitle, "Pressure critical");

    // Open, every sample renews it.
    world.processes->remove(404);
    ASSERT_TRUE(world.tick());
    EXPECT_EQ(largestTitles(panel).front(), "builder");
}

TEST_F(PanelOnFakes, TheBusiestAppGoesToTheCpuBlock) {
    ASSERT_TRUE(world.start());
    MenuBarPanel panel(panelParts(world.model()));
    panel.popUp(QRect());
    // The smallest command keeps one and a half cores busy until the next sample.
    double seconds = world.h.loopSleep()->deadline;
    (*world.processes)[402].status.cpuTicks += static_cast<std::uint64_t>(seconds * 150);
    ASSERT_TRUE(world.tick());
    const FigureGrid& grid = *panel.cpu()->grid();
    ASSERT_GE(grid.rowCount(), 1);
    EXPECT_EQ(grid.cells(grid.rowCount() - 1).label->text(), "Busiest");
    EXPECT_EQ(grid.cells(grid.rowCount() - 1).value->fullText(), "watcher, 1.5 cores");
    // A row that came while the panel was open has its room at once: its label is not cut.
    QLabel* label = grid.cells(grid.rowCount() - 1).label->title();

    // A label that is at least as wide as its size hint shows whole.
    EXPECT_GE(label->width(), label->sizeHint().width());
}

TEST_F(PanelOnFakes, KeysAndFooter) {
    ASSERT_TRUE(world.start());
    MenuBarPanel panel(panelParts(world.model()));
    QSignalSpy window(&panel, &MenuBarPanel::mainWindowRequested);
    QSignalSpy settings(&panel, &MenuBarPanel::settingsRequested);

    panel.popUp(QRect());
    // Escape only hides the panel; no main window is requested.
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(window.count(), 0);

    panel.popUp(QRect());
    // Return hides the panel, requests the main window and moves navigation to the processes
    // section.
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(window.count(), 1);
    EXPECT_EQ(world.model().navigation().section(), AppSection::processes);

    panel.popUp(QRect());
    panel.openButton()->click();
    EXPECT_EQ(window.count(), 2);

    panel.popUp(QRect());
    panel.settingsButton()->click();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(settings.count(), 1);

    panel.popUp(QRect());
    // The pause box writes through to the rule book and the stored setting. Unpausing from the
    // model then unchecks the box, and the panel stays open.
    panel.pauseBox()->click();
    EXPECT_TRUE(world.model().ruleBook().rulesPaused());
    EXPECT_TRUE(world.h.storedDefaults().get(setting::rulesPaused));
    world.model().ruleBook().setRulesPaused(false);
    EXPECT_FALSE(panel.pauseBox()->isChecked());
    EXPECT_TRUE(panel.isVisible());
}

TEST_F(PanelOnFakes, TheNewestRuleActivityOnly) {
    ASSERT_TRUE(world.start());
    Date now = world.model().processLines().snapshot().date;
    // Two entries, the newest first; only the first is expected in the activity block, as
    // "outcome: subject".
    world.model().activityLog().set(
        {ActivityEntry(now - 20, "Quit idle apps", "Slack", "Would quit", 0, true),
         ActivityEntry(now - 7200, "Stop servers", "vite", "Terminated", 0, false)});
    // Time goes on after the sample: the entry's date is told relative to the present, not to the sample.
    world.h.clock->advance(50);
    // Guards the check below: unless the clock's advance changes the relative text, the date check
    // could not tell sample time from the present.
    ASSERT_NE(Format::relative(now - 20, now),
              Format::relative(now - 20, world.model().processLines().now()));
    MenuBarPanel panel(panelParts(world.model()));
    panel.popUp(QRect());
    EXPECT_EQ(parts(panel), (std::vector<std::string>{"memory", "divider", "cpu", "divider", "largest",
                                                      "divider", "activity", "divider", "footer"}));
    EXPECT_EQ(panel.activityText()->text(), "Would quit: Slack");
    EXPECT_EQ(panel.activityDate()->text().toStdString(),
              Format::relative(now - 20, world.model().processLines().now()));

    // A new entry while the panel is open shows at once.
    auto entries = world.model().activityLog().entries();
    // Inserted at the front to become the newest entry. Its subject holds angle brackets to show
    // that plain text format is used.
    entries.insert(entries.begin(),
                   ActivityEntry(now, "Lower busy builds", "<make>", "Lowered priority", 0, false));
    world.model().activityLog().set(entries);
    EXPECT_EQ(panel.activityText()->text(), "Lowered priority: <make>");
    EXPECT_EQ(panel.activityText()->textFormat(), Qt::PlainText);
}

TEST(MenuBarPanel, ShowsTheDemoWorld) {
    testing::UiWorld world;
    // start(true) loads the demo world, which the test expects to have activity entries and seven
    // largest apps.
    ASSERT_TRUE(world.start(true));
    AppModel& model = world.model();
    ASSERT_FALSE(model.activityLog().entries().empty());
    MenuBarPanel panel(panelParts(model));
    panel.popUp(QRect());

    // Builds the same lines the panel shows, grouped by app, so PanelFigures::largest gives the
    // expected rows in order.
    auto lines = Line::build(model.processLines().snapshot().rows, Grouping::apps,
                             model.processLines().snapshot().memory.compressionRatio,
                             model.processLines().lineContext());
    auto largest = PanelFigures::largest(lines);
    ASSERT_EQ(largest.size(), 7u);
    for (std::size_t i = 0; i < largest.size(); ++i) {
        const auto& row = panel.largestRows()[i];
        EXPECT_EQ(row.title->fullText().toStdString(), largest[i].title);
        EXPECT_EQ(row.memory->text().toStdString(), Format::bytes(largest[i].memory));
        EXPECT_FALSE(row.icon->pixmap().isNull()) << largest[i].title;
    }
    EXPECT_TRUE(panel.activityBlock()->isVisibleTo(&panel));
    EXPECT_EQ(panel.activityText()->text().toStdString(), model.activityLog().entries().front().outcome +
                                                              ": " +
                                                              model.activityLog().entries().front().subject);
    EXPECT_FALSE(panel.activityDate()->text().isEmpty());
    // The suggestions block is expected exactly when the model has visible suggestions.
    EXPECT_EQ(panel.suggestionsBlock()->isVisibleTo(&panel), !model.suggestions().visible().empty());
}

TEST_F(PanelOnFakes, PlacedUnderTheIconWhenItsPlaceIsKnown) {
    ASSERT_TRUE(world.start());
    MenuBarPanel panel(panelParts(world.model()));
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A 22 px icon at the top centre of the screen. The panel is expected 6 px below the icon's
    // bottom, with its centre one pixel left of the icon's centre.
    QRect icon(screen.center().x(), screen.top(), 22, 22);
    panel.popUp(icon);
    EXPECT_EQ(panel.y(), icon.bottom() + 1 + 6);
    EXPECT_EQ(panel.geometry().center().x(), icon.center().x() - 1);
}

// Without a compositor the pop-up's edge would vanish against the window behind it: a line of the
// palette's mid colour runs all around, one pixel wide, under a light palette and a dark one.
// A one-pixel frame runs all around, in one colour that stands out 3 to 1 from the panel inside it and
// from a window of the same theme behind it, light or dark; the "Pause rules" box stands out as well. On
// a screen too low for all it holds, the frame runs outside the scroll bar.
TEST_F(PanelOnFakes, AFrameThatStandsOutRunsAllAround) {
    ASSERT_TRUE(world.start());
    // Each theme is tried on an 800 px screen and on a 300 px screen, where the panel must come
    // out under 300 px tall.
    for (const QPalette& theme : {testing::lightPalette(), testing::darkPalette()})
        for (int screenHeight : {800, 300}) {
            testing::ApplicationPalette palette(theme);
            testing::PanelOnScreen panel(panelParts(world.model()), QRect(0, 0, 800, screenHeight));
            panel.popUp(QRect(), QPoint(200, 200));
            // Lets pending layout and paint events run before the panel is grabbed.
            testing::drainEvents();
            ASSERT_EQ(panel.height() < 300, screenHeight == 300) << panel.height();
            QImage image = panel.grab().toImage();
            // The grab is in device pixels, so the edges are walked over the image's size, not the
            // widget's.
            ASSERT_EQ(image.size(), panel.size() * image.devicePixelRatio());
            const QColor window = theme.color(QPalette::Window);
            // The frame colour is read from the corner, then every pixel along all four edges must
            // match it.
            const QColor frame = image.pixelColor(0, 0);
            EXPECT_GE(contrast(frame, window), 3)
                << frame.name().toStdString() << " on " << window.name().toStdString();
            int right = image.width() - 1;
            int bottom = image.height() - 1;
            std::vector<std::string> off;
            auto expectAt = [&](int x, int y, QColor wanted) {
                if (image.pixelColor(x, y) != wanted)
                    off.push_back(std::to_string(x) + "," + std::to_string(y) + " " +
                                  image.pixelColor(x, y).name().toStdString());
            };
            for (int x = 0; x <= right; ++x) {
                expectAt(x, 0, frame);
                expectAt(x, bottom, frame);
            }
            for (int y = 0; y <= bottom; ++y) {
                expectAt(0, y, frame);
                expectAt(right, y, frame);
            }
            // Inside, the panel's own background, next to the frame on every side.
            for (QPoint inside :
                 {QPoint(1, 1), QPoint(right - 1, bottom - 1), QPoint(right / 2, 1), QPoint(1, bottom / 2)})
                expectAt(inside.x(), inside.y(), window);
            // The streamed message is built only when the expectation fails, when off holds at
            // least one entry, so off.front() is reached only then.
            EXPECT_TRUE(off.empty()) << window.name().toStdString() << ": " << off.size()
                                     << " pixels off, first " << off.front();
            auto faint = testing::faintEdges(&panel);
            // As above, faint.front() is reached only when faint is not empty.
            EXPECT_TRUE(faint.empty()) << window.name().toStdString() << ": " << faint.front();
            // Hidden before the next iteration builds a new panel under a new palette.
            panel.hide();
        }
}

// Visible suggestion rows must match the suggestions in order, showing at most three, with the
// button's title taken from the full count.
void expectSuggestionRows(const MenuBarPanel& panel, const std::vector<Suggestion>& suggestions) {
    EXPECT_TRUE(panel.suggestionsBlock()->isVisibleTo(&panel));
    EXPECT_EQ(panel.showButton()->text().toStdString(), PanelFigures::showTitle(suggestions.size()));
    std::size_t rows = 0;
    for (const auto& row : panel.suggestionRows())
        if (row.row->isVisibleTo(&panel)) {
            EXPECT_EQ(row.title->fullText().toStdString(), suggestions[rows].title);
            EXPECT_EQ(row.kind->text().toStdString(), PanelFigures::kindLabel(suggestions[rows].kind));
            EXPECT_EQ(row.size->text().toStdString(), PanelFigures::suggestionSize(suggestions[rows]));
            ++rows;
        }
    EXPECT_EQ(rows, std::min<std::size_t>(3, suggestions.size()));
}

TEST_F(PanelOnFakes, SuggestionsUnderTheirButton) {
    // Two matching servers give the model at least one suggestion, which the test asserts before
    // going on.
    world.addTwinServers();
    ASSERT_TRUE(world.start());
    auto suggestions = world.model().suggestions().visible();
    ASSERT_FALSE(suggestions.empty());

    MenuBarPanel panel(panelParts(world.model()));
    QSignalSpy window(&panel, &MenuBarPanel::mainWindowRequested);
    panel.popUp(QRect());
    EXPECT_EQ(parts(panel), (std::vector<std::string>{"memory", "divider", "cpu", "divider", "largest",
                                                      "divider", "suggestions", "divider", "footer"}));
    expectSuggestionRows(panel, suggestions);

    // The show button moves navigation to suggestions, requests the main window and hides the
    // panel.
    panel.showButton()->click();
    EXPECT_EQ(world.model().navigation().section(), AppSection::suggestions);
    EXPECT_EQ(window.count(), 1);
    EXPECT_FALSE(panel.isVisible());
}

} // namespace
} // namespace pelmora
