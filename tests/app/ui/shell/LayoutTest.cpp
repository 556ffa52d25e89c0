#include "app/model/AppModel.h"
#include "app/ui/DrawnText.h"
#include "app/ui/LayoutCheck.h"
#include "app/ui/Palettes.h"
#include "app/ui/PanelOnScreen.h"
#include "app/ui/UiWorld.h"
#include "app/ui/WidestWorld.h"
#include "app/ui/common/Tone.h"
#include "app/ui/panel/MenuBarPanel.h"
#include "app/ui/processes/FactList.h"
#include "app/ui/processes/InspectorView.h"
#include "app/ui/processes/ProcessRows.h"
#include "app/ui/processes/ProcessesView.h"
#include "app/ui/shell/MainWindow.h"
#include "app/ui/shell/SectionViews.h"
#include "app/ui/shell/SettingsWindow.h"
#include "app/ui/shell/ShellTesting.h"
#include "app/ui/shell/Sidebar.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace pelmora {
namespace {

using namespace testing;

constexpr QSize screenshotSize(1280, 760);

std::string listed(const std::vector<std::string>& faults) {
    std::ostringstream out;
    for (const auto& fault : faults)
        out << "\n  " << fault;
    return out.str();
}

// Every section of the main window, at the smallest size the window allows and at the size of the
// screenshots, on the demo world (full pages) and on a machine with nothing to show (empty states).
class LayoutTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        startQuietModel(h, GetParam());
        window = std::make_unique<MainWindow>(m());
        window->show();
        drainEvents();
    }
    AppModel& m() { return *h.model; }

    // The window at that size, or at its smallest for an empty size.
    void resizeTo(QSize size) {
        window->resize(size.isEmpty() ? QSize(1, 1) : size);
        drainEvents();
    }

    void expectFits(const std::string& where) {
        auto faults = LayoutCheck::faults(window.get());
        EXPECT_TRUE(faults.empty()) << where << " at " << window->width() << "x" << window->height()
                                    << listed(faults);
    }

    ModelHarness h;
    std::unique_ptr<MainWindow> window;
};

// Processes opens with its inspector beside the table; in the smallest window it is folded away.
TEST_P(LayoutTest, EverySectionFitsAtTheSmallestSizeAndAtTheScreenshotsSize) {
    for (QSize size : {QSize(), screenshotSize})
        for (AppSection section : allAppSections) {
            m().navigation().setSection(section);
            resizeTo(size);
            if (auto* processes = qobject_cast<ProcessesView*>(window->page())) {
                EXPECT_EQ(processes->inspectorButton()->isChecked(), !size.isEmpty());
                EXPECT_EQ(processes->pane()->isVisible(), !size.isEmpty());
            }
            expectFits(std::string(rawValue(section)));
        }
}

// History's and Stats' columns stand amid their page: the room a wide window leaves lies on both sides.
TEST(Layout, HistoryAndStatsKeepTheirSpareWidthOnBothSidesAlike) {
    ModelHarness h;
    startQuietModel(h, true);
    MainWindow window(*h.model);
    window.show();
    for (AppSection section : {AppSection::history, AppSection::stats}) {
        h.model->navigation().setSection(section);
        for (QSize size : {screenshotSize, QSize(1600, 1000)}) {
            window.resize(size);
            drainEvents();
            QWidget* page = window.page();
            int start = page->width();
            int end = 0;
            for (QLabel* label : page->findChildren<QLabel*>()) {
                if (!label->isVisible() || label->text().isEmpty())
                    continue;
                QRect box(label->mapTo(page, QPoint(0, 0)), label->size());
                start = std::min(start, box.left());
                end = std::max(end, box.right());
            }
            // The column stays within its widest, its spare room shared out on both sides; what stands
            // in it starts at its leading edge, so the room on the right is at least that on the left.
            EXPECT_GT(start, 32) << rawValue(section) << " at " << size.width();
            EXPECT_GE(page->width() - 1 - end, start - 32) << rawValue(section) << " at " << size.width();
        }
    }
}

// A tiling compositor gives the window half a screen of 1600 × 1000 whatever its minimum, less sway's
// borders of 2 px: the window takes it, every section fits, and Processes shows every column with its
// inspector folded away. Its button brings the inspector back beside the table, which then scrolls
// sideways to every column.
TEST_P(LayoutTest, EverySectionFitsATileHalfAScreenWide) {
    for (QSize tile : {QSize(800, 480), QSize(796, 760), QSize(796, 971)})
        for (AppSection section : allAppSections) {
            m().navigation().setSection(section);
            resizeTo(tile);
            ASSERT_EQ(window->width(), tile.width());
            expectFits(std::string(rawValue(section)) + " in a tile");
            auto* processes = qobject_cast<ProcessesView*>(window->page());
            if (!processes)
                continue;
            EXPECT_TRUE(processes->folded());
            EXPECT_FALSE(processes->pane()->isVisible());
            EXPECT_FALSE(processes->table()->horizontalScrollBar()->isVisible());
            processes->inspectorButton()->click();
            drainEvents();
            QWidget* pane = processes->pane();
            ASSERT_TRUE(pane->isVisible());
            QRect table(processes->table()->mapTo(processes, QPoint()), processes->table()->size());
            EXPECT_GT(pane->mapTo(processes, QPoint()).x(), table.right()) << "beside the table";
            EXPECT_GE(pane->width(), 280);
            EXPECT_TRUE(processes->table()->horizontalScrollBar()->isVisible());
            expectFits("the inspector beside the table");
            processes->inspectorButton()->click();
            drainEvents();
            EXPECT_FALSE(pane->isVisible());
        }
}

// Widened again, the window puts the inspector back beside the table, as it was before it folded.
TEST_P(LayoutTest, TheInspectorUnfoldsBesideTheTable) {
    m().navigation().setSection(AppSection::processes);
    resizeTo(screenshotSize);
    auto* processes = qobject_cast<ProcessesView*>(window->page());
    ASSERT_NE(processes, nullptr);
    ASSERT_FALSE(processes->folded());
    resizeTo(QSize(800, 760));
    ASSERT_TRUE(processes->folded());
    resizeTo(screenshotSize);
    EXPECT_FALSE(processes->folded());
    EXPECT_TRUE(processes->inspectorButton()->isChecked());
    ASSERT_TRUE(processes->pane()->isVisible());
    QRect table(processes->table()->mapTo(processes, QPoint()), processes->table()->size());
    EXPECT_GE(processes->pane()->mapTo(processes, QPoint()).x(), table.right()) << "beside the table";
    expectFits("unfolded");
}

// The smallest window fits a tile half a screen of 1600 wide within sway's borders, and with room for its
// frame and a panel a screen of 1280 × 720.
TEST(Layout, TheSmallestWindowFitsASmallScreen) {
    ModelHarness h;
    startQuietModel(h);
    MainWindow window(*h.model);
    window.show();
    window.resize(1, 1);
    drainEvents();
    EXPECT_LE(window.width(), 796);
    EXPECT_LE(window.height(), 720 - 64);
}

// The application's font that many points larger than the tests' own while it lives, for what is built
// meanwhile; the tests' own again after, however the test ends.
class LargerFont {
public:
    explicit LargerFont(int points) : m_base(QApplication::font()) {
        QFont font = m_base;
        font.setPointSizeF(m_base.pointSizeF() + points);
        QApplication::setFont(font);
    }
    ~LargerFont() { QApplication::setFont(m_base); }

private:
    QFont m_base;
};

// How a user's desktop may look: the font they chose (the tests' own, or DejaVu Sans at a size), the
// screen the window opens on, and a light or a dark palette.
struct Look {
    int points;
    QSize screen;
    bool dark;
};

std::string nameOf(const Look& look) {
    return (look.points ? std::to_string(look.points) + "pt" : std::string("DefaultFont")) + "_" +
           std::to_string(look.screen.width()) + "x" + std::to_string(look.screen.height()) + "_" +
           (look.dark ? "Dark" : "Light");
}

// A window manager's frame and a panel take this much of a screen from the window.
constexpr QSize frameAndPanel(8, 64);

// Beside the inspector the table shows the names and their memory whole, without scrolling to them.
void expectTableOfUseBesideTheInspector(ProcessesView& processes, const std::string& where) {
    QTreeView* table = processes.table();
    table->horizontalScrollBar()->setValue(0);
    QHeaderView* header = table->header();
    int memory = static_cast<int>(ProcessRows::Column::memory);
    EXPECT_LE(header->sectionViewportPosition(memory) + header->sectionSize(memory),
              table->viewport()->width())
        << where << ": the table is " << table->width() << " px beside the inspector";
}

// The look's font and palette while it lives; the tests' own again after.
class LookInForce {
public:
    explicit LookInForce(const Look& look) : m_palette(look.dark ? darkPalette() : lightPalette()) {
        if (look.points) {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSize(look.points);
            QApplication::setFont(font);
        }
    }
    ~LookInForce() { QApplication::setFont(m_font); }
    LookInForce(const LookInForce&) = delete;
    LookInForce& operator=(const LookInForce&) = delete;

private:
    QFont m_font = QApplication::font();
    ApplicationPalette m_palette;
};

// The window, Settings and the tray's panel in each look, on the demo world with its figures at their
// widest (seven-digit PIDs, 999.99 GB, a long date of the locale, spans of 999 days).
class LookTest : public ::testing::TestWithParam<Look> {
protected:
    std::string where(const QWidget& window, const std::string& what) const {
        return nameOf(GetParam()) + ", " + what + " at " + std::to_string(window.width()) + "x" +
               std::to_string(window.height());
    }

    LookInForce look{GetParam()};
    WidestWorld world;
    QStringList figures = world.figures();
};

// The smallest window fits the screen with its frame and a panel, and what the window then has no room
// for scrolls rather than growing it: at its smallest and at the whole screen, every section shows its
// fixed texts and figures whole and every column and control can be reached, Processes with its
// inspector on (Xcode selected) and off.
TEST_P(LookTest, EverySectionFitsTheScreen) {
    QSize screen = GetParam().screen - frameAndPanel;
    MainWindow window(world.model());
    window.show();
    window.resize(1, 1);
    drainEvents();
    EXPECT_LE(window.width(), screen.width()) << nameOf(GetParam());
    EXPECT_LE(window.height(), screen.height()) << nameOf(GetParam());
    for (QSize size : {QSize(1, 1), screen})
        for (AppSection section : allAppSections) {
            world.model().navigation().setSection(section);
            window.resize(size);
            drainEvents();
            auto* processes = qobject_cast<ProcessesView*>(window.page());
            for (bool inspector : {false, true}) {
                if (!processes && inspector)
                    continue;
                if (processes) {
                    for (const auto& line : processes->lines()) {
                        if (line.title == "Xcode")
                            world.model().processLines().setSelectedLines({line.id});
                    }
                    processes->inspectorButton()->setChecked(inspector);
                    drainEvents();
                    if (inspector && !processes->inspectorButton()->isEnabled()) {
                        // Too narrow for the table to be of use beside it, the inspector stays away.
                        EXPECT_FALSE(processes->pane()->isVisible()) << where(window, "Processes");
                        continue;
                    }
                    ASSERT_EQ(processes->pane()->isVisible(), inspector);
                    if (inspector) {
                        ASSERT_EQ(processes->paneContent(), processes->inspector());
                        expectTableOfUseBesideTheInspector(*processes, where(window, "Processes"));
                        // A window a pixel lower shows the same.
                        int tableWidth = processes->table()->width();
                        window.resize(window.width(), window.height() + 1);
                        drainEvents();
                        EXPECT_TRUE(processes->pane()->isVisible()) << where(window, "Processes");
                        EXPECT_EQ(processes->table()->width(), tableWidth) << where(window, "Processes");
                        window.resize(size);
                        drainEvents();
                    }
                }
                std::string what = std::string(rawValue(section)) + (inspector ? " with its inspector" : "");
                auto faults = LayoutCheck::faults(&window, figures);
                EXPECT_TRUE(faults.empty()) << where(window, what) << listed(faults);
            }
        }
}

// A machine with nothing to show: every section's empty state reads whole at a glance, in the smallest
// window and at the whole screen.
TEST_P(LookTest, EveryEmptySectionFitsTheScreen) {
    ModelHarness h;
    startQuietModel(h);
    MainWindow window(*h.model);
    window.show();
    for (QSize size : {QSize(1, 1), GetParam().screen - frameAndPanel})
        for (AppSection section : allAppSections) {
            h.model->navigation().setSection(section);
            window.resize(size);
            drainEvents();
            auto faults = LayoutCheck::faults(&window);
            EXPECT_TRUE(faults.empty()) << where(window, std::string(rawValue(section))) << listed(faults);
        }
}

// Settings and the tray's panel show every text whole and fit the screen, Settings scrolling within it
// where it is too low for all it holds. Settings opens within the work area of the screen it is on.
TEST_P(LookTest, SettingsAndThePanelFitTheScreen) {
    QSize screen = GetParam().screen - frameAndPanel;
    SettingsWindow settings(world.model().settings(), world.model().rulesBackup(), world.model().appInFront(),
                            world.model().desktop());
    settings.show();
    drainEvents();
    EXPECT_TRUE(settings.screen()->availableGeometry().contains(settings.frameGeometry()))
        << where(settings, "Settings") << " on a screen of "
        << settings.screen()->availableGeometry().height();
    settings.resize(settings.size().boundedTo(screen));
    drainEvents();
    EXPECT_LE(settings.minimumWidth(), screen.width()) << nameOf(GetParam());
    EXPECT_LE(settings.minimumHeight(), screen.height()) << nameOf(GetParam());
    EXPECT_LT(settings.minimumHeight(), settings.maximumHeight()) << nameOf(GetParam());
    auto faults = LayoutCheck::faults(&settings, figures);
    EXPECT_TRUE(faults.empty()) << where(settings, "Settings") << listed(faults);

    // The panel stays within the screen's free area, scrolling what it has no room for, and Tab brings each
    // of its rows and buttons whole into view.
    PanelOnScreen panel(panelParts(world.model()), QRect(QPoint(), screen));
    panel.popUp(QRect());
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() != nullptr; }));
    faults = LayoutCheck::faults(&panel, figures);
    EXPECT_TRUE(faults.empty()) << where(panel, "the panel") << listed(faults);
    QRect free(QPoint(), screen);
    EXPECT_TRUE(free.contains(panel.geometry()))
        << where(panel, "the panel") << " at " << panel.x() << "," << panel.y() << " leaves the free "
        << free.width() << "x" << free.height() << " of its screen";
    std::vector<QWidget*> controls;
    for (QWidget* widget : panel.findChildren<QWidget*>())
        if (widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus))
            controls.push_back(widget);
    ASSERT_GE(controls.size(), 6u);
    std::vector<QWidget*> reached;
    for (std::size_t i = 0; i <= controls.size(); ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        if (std::find(reached.begin(), reached.end(), focused) == reached.end())
            reached.push_back(focused);
        QRect shown(focused->mapTo(&panel, QPoint()), focused->size());
        EXPECT_EQ(focused->visibleRegion(), QRegion(focused->rect()))
            << where(panel, "the panel") << ": " << focused->metaObject()->className() << " \""
            << focused->accessibleName().toStdString() << "\" is cut to "
            << focused->visibleRegion().boundingRect().height() << " px of " << focused->height();
        EXPECT_TRUE(panel.rect().contains(shown)) << where(panel, "the panel");
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    for (QWidget* control : controls)
        EXPECT_NE(std::find(reached.begin(), reached.end(), control), reached.end())
            << where(panel, "the panel") << ": " << control->metaObject()->className() << " \""
            << control->accessibleName().toStdString() << "\" is out of the keyboard's reach";
}

std::vector<Look> everyLook() {
    std::vector<Look> looks;
    for (int points : {0, 12, 14, 16})
        for (QSize screen : {QSize(800, 600), QSize(683, 768)})
            for (bool dark : {false, true})
                looks.push_back({points, screen, dark});
    return looks;
}

INSTANTIATE_TEST_SUITE_P(Looks, LookTest, ::testing::ValuesIn(everyLook()),
                         [](const auto& info) { return nameOf(info.param); });

TEST_P(LayoutTest, TheInspectorsFitBesideTheTable) {
    if (!GetParam())
        GTEST_SKIP() << "only the demo world has processes";
    m().navigation().setSection(AppSection::processes);
    resizeTo(screenshotSize);
    auto* processes = qobject_cast<ProcessesView*>(window->page());
    ASSERT_NE(processes, nullptr);
    const auto& lines = processes->lines();
    ASSERT_GE(lines.size(), 3u);
    for (std::size_t count : {1, 3}) {
        std::set<std::string> ids;
        for (std::size_t i = 0; i < count; ++i)
            ids.insert(lines[i].id);
        m().processLines().setSelectedLines(ids);
        drainEvents();
        expectFits(std::to_string(count) + " selected");
    }
}

// A command with a folder name longer than the pane is wide wraps inside the pane, whole, instead of
// pushing the facts beside it out of view.
TEST(InspectorLayout, ALongUnbrokenCommandWrapsWithinThePane) {
    UiWorld world;
    const std::string command = "/home/me/projects/an-unusually-long-folder-name-of-thirty-chars/server";
    addUserProcess(*world.processes, world.h.clock->now() - 600, 4242, "server", 300 * MiB, command);
    ASSERT_TRUE(world.start());
    MainWindow window(world.model());
    window.resize(screenshotSize);
    window.show();
    auto* processes = qobject_cast<ProcessesView*>(window.page());
    ASSERT_NE(processes, nullptr);
    drainEvents();
    const Line* server = nullptr;
    for (const auto& line : processes->lines())
        if (line.pids == std::vector<std::int32_t>{4242})
            server = &line;
    ASSERT_NE(server, nullptr);
    world.model().processLines().setSelectedLines({server->id});
    drainEvents();

    auto faults = LayoutCheck::faults(&window);
    EXPECT_TRUE(faults.empty()) << listed(faults);
    QLabel* shown = processes->inspector()->processFacts()->value(QStringLiteral("Command"));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->text().contains(QLatin1Char('\n'))) << shown->text().toStdString();
    EXPECT_EQ(shown->text().remove(QLatin1Char('\n')).toStdString(), command);
    EXPECT_LE(shown->geometry().right(), processes->inspector()->width());
}

// In a font a point larger than the tests', the smallest window is too narrow for the sidebar's titles
// beside the page: the sidebar shows its icons and counts, each row naming its section when pointed at,
// and every section fits with its widest figures whole. Widened, the titles come back.
TEST(Layout, InALargerFontTheSmallestWindowKeepsTheSidebarsIcons) {
    LargerFont font(1);
    {
        WidestWorld world;
        MainWindow window(world.model());
        window.show();
        Sidebar* sidebar = window.sidebar();
        for (AppSection section : allAppSections) {
            world.model().navigation().setSection(section);
            window.resize(1, 1);
            drainEvents();
            auto faults = LayoutCheck::faults(&window, world.figures());
            EXPECT_TRUE(faults.empty()) << rawValue(section) << listed(faults);
            QStringList drawn = drawnTexts(*sidebar->viewport());
            EXPECT_FALSE(drawn.contains(QStringLiteral("Processes"))) << drawn.join(", ").toStdString();
            EXPECT_TRUE(drawn.contains(QString::number(sidebar->badge(AppSection::rules))))
                << drawn.join(", ").toStdString();
            EXPECT_EQ(sidebar->row(AppSection::processes)->toolTip(0), QStringLiteral("Processes"));
        }
        window.resize(796, 971);
        drainEvents();
        EXPECT_TRUE(drawnTexts(*sidebar->viewport()).contains(QStringLiteral("Processes")));
        EXPECT_EQ(sidebar->row(AppSection::processes)->toolTip(0), QString());
    }
}

// What a label's text is drawn on: the nearest ancestor that paints a background of its own.
QColor backgroundOf(const QWidget* widget) {
    for (const QWidget* at = widget; at; at = at->parentWidget())
        if (at->autoFillBackground() || at->isWindow())
            return at->palette().color(at->backgroundRole());
    return widget->palette().color(QPalette::Window);
}

// Labels whose text stands out from its background by less than 4.5 to 1, the least for text to read.
std::vector<std::string> faintLabels(QWidget* window) {
    std::vector<std::string> faint;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        QColor background = backgroundOf(label);
        QColor text = over(label->palette().color(label->foregroundRole()), background);
        double ratio = contrast(text, background);
        if (ratio < 4.5)
            faint.push_back("\"" + label->text().left(40).toStdString() + "\" " + text.name().toStdString() +
                            " on " + background.name().toStdString() + ": " + std::to_string(ratio));
    }
    return faint;
}

// The main window on the model at the size of the screenshots, each of its sections checked for faults.
void expectEverySectionClear(AppModel& model, const std::string& look,
                             std::vector<std::string> (*faults)(QWidget*)) {
    MainWindow window(model);
    window.resize(screenshotSize);
    window.show();
    for (AppSection section : allAppSections) {
        model.navigation().setSection(section);
        drainEvents();
        auto found = faults(&window);
        EXPECT_TRUE(found.empty()) << look << rawValue(section) << listed(found);
    }
}

// Every section's text reads against its background, under the light palette and under a dark one.
TEST(Palettes, TextReadsOnLightAndDark) {
    const QPalette light = QApplication::palette();
    for (bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : light);
        {
            ModelHarness h;
            startQuietModel(h, true);
            expectEverySectionClear(*h.model, dark ? "dark " : "light ", faintLabels);
        }
        QApplication::setPalette(light);
    }
}

// Every control's edge and every frame stands out from what is around it, in every section (Rules with a
// rule open in the editor), in Settings and in the tray's panel, under a light and a dark palette.
TEST(Palettes, EveryControlsEdgeStandsOutOnLightAndDark) {
    for (bool dark : {false, true}) {
        ApplicationPalette palette(dark ? darkPalette() : lightPalette());
        const char* look = dark ? "dark " : "light ";
        ModelHarness h;
        startQuietModel(h, true);
        ASSERT_FALSE(h.model->ruleBook().rules().empty());
        h.model->ruleBook().setSelectedRule(h.model->ruleBook().rules().front().id);
        expectEverySectionClear(*h.model, look, faintEdges);
        SettingsWindow settings(h.model->settings(), h.model->rulesBackup(), h.model->appInFront(),
                                h.model->desktop());
        settings.show();
        drainEvents();
        auto faint = faintEdges(&settings);
        EXPECT_TRUE(faint.empty()) << look << "Settings" << listed(faint);
        MenuBarPanel panel(panelParts(*h.model));
        panel.popUp(QRect(), QPoint(200, 200));
        drainEvents();
        faint = faintEdges(&panel);
        EXPECT_TRUE(faint.empty()) << look << "panel" << listed(faint);
        panel.hide();
    }
}

// Text of every tone on a selected row reads against the highlight, light and dark; off the highlight
// the tones stay their own.
TEST(Palettes, SelectedRowsDrawEveryToneReadably) {
    for (const QPalette& palette : {QApplication::palette(), darkPalette()}) {
        QColor highlight = palette.color(QPalette::Highlight);
        for (Tone tone : {Tone::primary, Tone::secondary, Tone::tertiary, Tone::green, Tone::yellow,
                          Tone::red, Tone::orange, Tone::gray, Tone::purple}) {
            QColor text = over(rowToneColor(tone, palette, true), highlight);
            EXPECT_GE(contrast(text, highlight), 3)
                << static_cast<int>(tone) << " on " << highlight.name().toStdString();
            EXPECT_EQ(rowToneColor(tone, palette, false), toneColor(tone, palette));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Worlds, LayoutTest, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Demo" : "Empty"); });

} // namespace
} // namespace pelmora
