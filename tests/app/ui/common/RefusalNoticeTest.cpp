#include "app/ui/common/RefusalNotice.h"
#include "app/model/AppModel.h"
#include "app/ui/LayoutCheck.h"
#include "app/ui/panel/MenuBarPanel.h"
#include "app/ui/processes/InspectorView.h"
#include "app/ui/processes/ProcessesView.h"
#include "app/ui/processes/SystemStrip.h"
#include "app/ui/shell/MainWindow.h"
#include "app/ui/shell/SectionViews.h"
#include "app/ui/shell/ShellTesting.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using namespace testing;

// Waits for the note over the window and reads it; empty when none came.
QString noteOver(const QWidget* window) {
    spinUntil([&] { return RefusalNotice::shownOver(window) != nullptr; }, 5000);
    QLabel* note = RefusalNotice::shownOver(window);
    return note ? note->text() : QString();
}

// In the demo world each button of the inspector that the demo refuses says so once, in the main window
// right next to the button pressed, readable and whole, and clear of the memory strip below; what is asked
// while the tray's panel is open is told over the panel instead.
TEST(RefusalNotice, TellsOnceOverTheWindowWhereTheActionWasAsked) {
    ModelHarness h;
    startQuietModel(h, true);
    RefusalNotice notice(h.model->desktop());
    MainWindow window(*h.model);
    window.resize(1280, 760);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &window; }));
    auto* processes = qobject_cast<ProcessesView*>(window.page());
    ASSERT_NE(processes, nullptr);
    // An app, and processes of no app several at once, so that each request meets several refusals.
    const Line* app = nullptr;
    const Line* command = nullptr;
    for (const auto& line : processes->lines()) {
        if (!app && line.bundlePath && line.pids.size() >= 2 && h.model->processControl().isApp(line))
            app = &line;
        if (!command && !h.model->processControl().isApp(line) && line.pids.size() >= 2)
            command = &line;
    }
    ASSERT_NE(app, nullptr);
    ASSERT_NE(command, nullptr);
    InspectorView* inspector = processes->inspector();

    struct Case {
        std::string line;
        QPushButton* button;
        QString told;
    };
    const Case cases[] = {
        {app->id, inspector->quitButton(), "Demo mode quits no app."},
        {command->id, inspector->terminateButton(), "Demo mode ends no process."},
        {command->id, inspector->priorityButton(), "Demo mode changes no priority."},
    };
    for (const auto& c : cases) {
        h.model->processLines().setSelectedLines({c.line});
        drainEvents();
        ASSERT_TRUE(c.button->isVisible() && c.button->isEnabled()) << c.told.toStdString();
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(noteOver(&window), c.told);
        QLabel* note = RefusalNotice::shownOver(&window);
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(window.rect().contains(note->geometry())) << c.told.toStdString();
        QRect pressed(c.button->mapTo(&window, QPoint(0, 0)), c.button->size());
        QRect strip(processes->strip()->mapTo(&window, QPoint(0, 0)), processes->strip()->size());
        EXPECT_FALSE(note->geometry().intersects(strip)) << c.told.toStdString();
        EXPECT_FALSE(note->geometry().intersects(pressed)) << c.told.toStdString();
        // Beside the button: across from it, and no further than a line away.
        EXPECT_LT(note->geometry().left(), pressed.right()) << c.told.toStdString();
        EXPECT_GT(note->geometry().right(), pressed.left()) << c.told.toStdString();
        int away =
            std::max(note->geometry().top() - pressed.bottom(), pressed.top() - note->geometry().bottom());
        EXPECT_LE(away, c.button->fontMetrics().height()) << c.told.toStdString();
        auto faults = LayoutCheck::faults(&window);
        EXPECT_TRUE(faults.empty()) << c.told.toStdString() << ": " << (faults.empty() ? "" : faults.front());
        note->hide();
    }

    MenuBarPanel panel(panelParts(*h.model));
    panel.popUp(QRect(), QPoint(200, 200));
    ASSERT_TRUE(spinUntil([&] { return QApplication::activePopupWidget() == &panel; }));
    h.model->desktop().showInFileManager(h.home.path());
    EXPECT_EQ(noteOver(&panel), "Demo mode opens no folder.");
    EXPECT_EQ(RefusalNotice::shownOver(&window), nullptr);
    panel.hide();
}

} // namespace
} // namespace pelmora
