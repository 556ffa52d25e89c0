// Pelmora with the keyboard alone: each section chosen in the sidebar with the arrow keys and its buttons
// reached with Tab, the tray panel's rows and buttons reached with Tab and worked with Space, and the
// inspector's actions reached from the process table and worked.
#include "app/ui/UiWorld.h"
#include "app/ui/panel/MenuBarPanel.h"
#include "app/ui/processes/InspectorView.h"
#include "app/ui/processes/ProcessesView.h"
#include "app/ui/shell/MainWindow.h"
#include "app/ui/shell/SectionViews.h"
#include "app/ui/shell/Sidebar.h"
#include "support/EventLoop.h"
#include "support/Units.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace pelmora {
namespace {

using testing::MiB;

// Sends the key to whatever has the focus, as the keyboard does; gives what has it then.
QWidget* press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return nullptr;
    QTest::keyClick(focused, key, modifiers);
    return QApplication::focusWidget();
}

// Tab from the focus on until it comes back where it began, at most `limit` times: what it reached, in order.
std::vector<QWidget*> tabRound(int limit = 60) {
    std::vector<QWidget*> reached;
    QWidget* start = QApplication::focusWidget();
    for (int i = 0; i < limit; ++i) {
        QWidget* next = press(Qt::Key_Tab);
        if (!next || next == start)
            break;
        reached.push_back(next);
    }
    return reached;
}

bool activate(QWidget& window) {
    window.show();
    window.activateWindow();
    return testing::spinUntil([&] { return QApplication::activeWindow() == &window; });
}

TEST(Keyboard, ChoosesEverySectionInTheSidebarAndReachesItsButtons) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start(true));
    MainWindow window(world.model());
    window.resize(1280, 760);
    ASSERT_TRUE(activate(window));
    window.sidebar()->setFocus(Qt::ActiveWindowFocusReason);

    for (std::size_t i = 0; i < allAppSections.size(); ++i) {
        AppSection section = allAppSections[i];
        // Down from the one before, over the headers of the groups.
        if (i > 0)
            press(Qt::Key_Down);
        ASSERT_EQ(world.model().navigation().section(), section) << title(section);
        ASSERT_EQ(QApplication::focusWidget(), window.sidebar());

        // Tab goes on through every button of the section's page and round to the sidebar; of a group of
        // segments it reaches the chosen one, and the arrow keys the others.
        std::vector<QWidget*> reached = tabRound(300);
        auto isReached = [&](QAbstractButton* button) {
            if (std::find(reached.begin(), reached.end(), button) != reached.end())
                return true;
            QButtonGroup* group = button->group();
            return group && group->exclusive() &&
                   std::ranges::any_of(group->buttons(), [&](QAbstractButton* other) {
                       return std::find(reached.begin(), reached.end(), other) != reached.end();
                   });
        };
        bool anyButton = false;
        for (QAbstractButton* button : window.page()->findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || !button->isEnabled() ||
                button->objectName() == QLatin1String("qt_toolbar_ext_button"))
                continue;
            anyButton = true;
            EXPECT_TRUE(isReached(button))
                << title(section) << ": " << qPrintable(button->text()) << " is out of the keyboard's reach";
        }
        // A list or table is reached too, so that its rows can be read and scrolled.
        for (QAbstractItemView* list : window.page()->findChildren<QAbstractItemView*>()) {
            if (list->isVisible() && !qobject_cast<QHeaderView*>(list)) {
                EXPECT_NE(std::find(reached.begin(), reached.end(), list), reached.end())
                    << title(section) << ": " << qPrintable(list->accessibleName())
                    << " is out of the keyboard's reach";
            }
        }
        ASSERT_EQ(QApplication::focusWidget(), window.sidebar()) << title(section);
        if (anyButton) {
            press(Qt::Key_Backtab);
            EXPECT_TRUE(window.page()->isAncestorOf(QApplication::focusWidget())) << title(section);
            for (int back = 0; back < 300 && QApplication::focusWidget() != window.sidebar(); ++back)
                press(Qt::Key_Backtab);
            ASSERT_EQ(QApplication::focusWidget(), window.sidebar()) << title(section);
        }
        EXPECT_EQ(world.model().navigation().section(), section) << "going back changes no section";
    }
    // And up again to the first.
    for (std::size_t i = allAppSections.size() - 1; i > 0; --i)
        press(Qt::Key_Up);
    EXPECT_EQ(world.model().navigation().section(), AppSection::processes);
}

TEST(Keyboard, ReachesEveryRowAndButtonOfThePanelAndWorksThem) {
    testing::UiWorld world;
    world.add(401, "builder", 900 * MiB);
    world.addTwinServers();
    ASSERT_TRUE(world.start());
    MenuBarPanel panel(panelParts(world.model()));
    QSignalSpy opened(&panel, &MenuBarPanel::mainWindowRequested);
    QSignalSpy settings(&panel, &MenuBarPanel::settingsRequested);
    panel.popUp(QRect());
    ASSERT_TRUE(testing::spinUntil([&] { return QApplication::focusWidget(); }));

    // Top to bottom: the largest apps, the suggestions' button and rows, then the footer.
    std::vector<QWidget*> expected;
    for (const auto& row : panel.largestRows())
        if (row.row->isVisible())
            expected.push_back(row.row);
    ASSERT_GE(expected.size(), 2u);
    ASSERT_TRUE(panel.suggestionsBlock()->isVisible());
    expected.push_back(panel.showButton());
    for (const auto& row : panel.suggestionRows())
        if (row.row->isVisible())
            expected.push_back(row.row);
    for (QWidget* button : std::initializer_list<QWidget*>{panel.openButton(), panel.pauseBox(),
                                                           panel.settingsButton(), panel.quitButton()})
        expected.push_back(button);
    EXPECT_EQ(QApplication::focusWidget(), expected.front()) << "the panel opens at its first row";
    std::vector<QWidget*> reached{QApplication::focusWidget()};
    for (QWidget* widget : tabRound())
        reached.push_back(widget);
    EXPECT_EQ(reached, expected);

    // Space works the focused button or box.
    panel.pauseBox()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_TRUE(world.model().ruleBook().rulesPaused());
    panel.settingsButton()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_EQ(settings.count(), 1);
    EXPECT_FALSE(panel.isVisible());

    panel.popUp(QRect());
    for (int i = 0; i < 40 && QApplication::focusWidget() != panel.showButton(); ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), panel.showButton());
    press(Qt::Key_Space);
    EXPECT_EQ(world.model().navigation().section(), AppSection::suggestions);
    EXPECT_EQ(opened.count(), 1);

    panel.popUp(QRect());
    EXPECT_EQ(QApplication::focusWidget(), expected.front()) << "each opening starts at the top";
    for (int i = 0; i < 40 && QApplication::focusWidget() != panel.openButton(); ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), panel.openButton());
    press(Qt::Key_Space);
    EXPECT_EQ(opened.count(), 2);
    EXPECT_FALSE(panel.isVisible());
}

TEST(Keyboard, ReachesTheInspectorsActionsFromTheTable) {
    testing::UiWorld world;
    world.add(401, "builder", 900 * MiB);
    world.add(402, "server", 300 * MiB);
    ASSERT_TRUE(world.start());
    ProcessesView view(world.model().processLines(), world.model().processControl(),
                       world.model().machineHistory(), world.model().ruleBook(), world.model().desktop(),
                       world.model().navigation(), world.model().settings());
    view.resize(1200, 700);
    ASSERT_TRUE(activate(view));
    view.table()->setFocus(Qt::TabFocusReason);

    // The first row, chosen with the keyboard, fills the inspector.
    press(Qt::Key_Down);
    ASSERT_TRUE(testing::spinUntil([&] { return view.paneContent() == view.inspector(); }));
    InspectorView* inspector = view.inspector();
    std::vector<QWidget*> actions;
    for (QPushButton* button :
         {inspector->quitButton(), inspector->relaunchButton(), inspector->terminateButton(),
          inspector->forceQuitButton(), inspector->priorityButton()})
        if (button->isVisible())
            actions.push_back(button);
    ASSERT_FALSE(actions.empty());
    std::vector<QWidget*> reached = tabRound();
    for (QWidget* action : actions)
        EXPECT_NE(std::find(reached.begin(), reached.end(), action), reached.end())
            << qPrintable(static_cast<QPushButton*>(action)->text()) << " is out of the keyboard's reach";

    // Terminate acts at once.
    inspector->terminateButton()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_TRUE(testing::spinUntil([&] {
        return world.h.model->processControl().pendingWork() == 0 && !world.h.fakeSignals->asked.empty();
    }));

    // Force Quit asks first; Escape takes the question back.
    inspector->forceQuitButton()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    ASSERT_TRUE(testing::spinUntil([&] { return view.confirmation() && view.confirmation()->isVisible(); }));
    ASSERT_TRUE(
        testing::spinUntil([&] { return view.confirmation()->isAncestorOf(QApplication::focusWidget()); }));
    press(Qt::Key_Escape);
    EXPECT_TRUE(testing::spinUntil([&] { return !view.confirmation(); }));
}

} // namespace
} // namespace pelmora
