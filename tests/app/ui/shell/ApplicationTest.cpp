/*
 * Tests the application object that owns the model, the main and Settings windows, and the tray
 * icon. It is set up through Options: whether a tray is available, and a quit callback that here
 * only counts calls. start builds the Application over quiet services from a ModelHarness and
 * counts snapshot changes. TearDown destroys the Application and drains its events. Tests drive
 * windows, settings, opened rule files and notification clicks, then read back the quit count,
 * window pointers, geometry, posted notifications and the loop's sleep deadline.
 */
#include "app/ui/shell/Application.h"
#include "app/ui/DialogCheck.h"
#include "app/ui/panel/TrayIcon.h"
#include "app/ui/shell/MainWindow.h"
#include "app/ui/shell/SettingsWindow.h"
#include "app/ui/shell/ShellTesting.h"
#include "app/ui/shell/Sidebar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

namespace pelmora {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class ApplicationTest : public ::testing::Test {
protected:
    // Must run before app is used. trayAvailable defaults to false, so a test that passes nothing
    // gets the program that quits when its last window closes.
    void start(bool trayAvailable = false) {
        Application::Options options;
        options.trayAvailable = trayAvailable;
        options.quit = [this] { ++quits; };
        app = std::make_unique<Application>(quietServices(h), options);
        QObject::connect(&app->model().processLines(), &ProcessLines::snapshotChanged,
                         [this] { ++h.snapshots; });
    }
    // The Application is reset and its pending events drained here, before the harness it was
    // built on is destroyed.
    void TearDown() override {
        app.reset();
        drainEvents();
    }
    AppModel& m() { return app->model(); }
    // Writes the encoded rules to Downloads/name in the harness home and returns the file's path.
    fs::path rulesFile(const std::string& name, const std::vector<Rule>& rules) {
        return h.home.write("Downloads/" + name, RuleFile::encode(rules));
    }
    static QString path(const fs::path& file) { return QString::fromStdString(file.string()); }

    ModelHarness h;
    std::unique_ptr<Application> app;
    int quits = 0;
};

// Without a tray, start opens the main window. quit is called only once both the main window and
// Settings are closed.
TEST_F(ApplicationTest, WithoutATrayTheWindowOpensAtStartAndClosingItQuits) {
    start();
    app->start({});
    drainEvents();
    ASSERT_NE(app->mainWindow(), nullptr);
    EXPECT_TRUE(app->mainWindow()->isVisible());
    EXPECT_EQ(quits, 0);

    // Settings still open keeps the program running.
    app->showSettings();
    app->mainWindow()->close();
    drainEvents();
    // Closing deletes the window: the pointer becomes null rather than the window merely being
    // hidden.
    EXPECT_EQ(app->mainWindow(), nullptr);
    EXPECT_EQ(quits, 0);
    app->settingsWindow()->close();
    drainEvents();
    EXPECT_EQ(quits, 1);
}

// With a tray, start shows only the icon, and closing both windows does not call quit.
TEST_F(ApplicationTest, WhileTheTrayIconIsShownClosingTheWindowsKeepsTheProgram) {
    start(true);
    app->start({});
    drainEvents();
    ASSERT_NE(app->trayIcon(), nullptr);
    EXPECT_TRUE(app->trayIcon()->isVisible());
    EXPECT_EQ(app->mainWindow(), nullptr);

    // The icon's menu reaches both windows.
    for (QAction* action : app->trayIcon()->menu()->actions())
        if (action->text() == "Open Pelmora" || action->text() == "Settings…")
            action->trigger();
    drainEvents();
    ASSERT_NE(app->mainWindow(), nullptr);
    ASSERT_NE(app->settingsWindow(), nullptr);
    app->mainWindow()->close();
    app->settingsWindow()->close();
    drainEvents();
    EXPECT_EQ(quits, 0);

    // Hidden from the Settings window, the icon goes at once, and the last window closing ends the program.
    app->showSettings();
    // Turning the setting off removes the icon while Settings is still open. Closing Settings is
    // then closing the last window, and quit is called once.
    m().settings().setShowInMenuBar(false);
    EXPECT_EQ(app->trayIcon(), nullptr);
    app->settingsWindow()->close();
    drainEvents();
    EXPECT_EQ(quits, 1);

    // Turning the setting back on brings the icon back, since a tray is available.
    m().settings().setShowInMenuBar(true);
    ASSERT_NE(app->trayIcon(), nullptr);
    EXPECT_TRUE(app->trayIcon()->isVisible());
}

// Settings belongs to the main window while that is open: the window system knows it as the window's,
// so that a compositor shows it with the window, and it opens centred over it. Then where the user left
// it.
TEST_F(ApplicationTest, SettingsOpensOverTheMainWindowThenWhereItWasLeft) {
    start(true);
    app->showMainWindow();
    MainWindow* main = app->mainWindow();
    QRect screen = main->screen()->availableGeometry();
    // Off the middle of the screen, where Settings would go without it.
    QPoint centre = screen.center() + QPoint(-60, -40);
    // Shifts the top-left by the gap between the wanted centre and the current frame centre, which
    // moves the frame without resizing it.
    QPoint corner = main->frameGeometry().topLeft() + centre - main->frameGeometry().center();
    main->move(corner);
    // The window system applies moves later, so the test waits for the frame to arrive before
    // opening Settings.
    ASSERT_TRUE(spinUntil([&] { return main->frameGeometry().center() == centre; }));
    app->showSettings();
    drainEvents();
    SettingsWindow* settings = app->settingsWindow();
    ASSERT_TRUE(settings && settings->isVisible());
    EXPECT_EQ(settings->windowHandle()->transientParent(), main->windowHandle());
    // Settings' centre must be within 2 px, Manhattan distance, of the main window's centre.
    EXPECT_LE((settings->frameGeometry().center() - centre).manhattanLength(), 2);

    QPoint left = screen.topLeft() + QPoint(60, 40);
    settings->move(left);
    ASSERT_TRUE(spinUntil([&] { return settings->frameGeometry().topLeft() == left; }));
    settings->close();
    drainEvents();
    ASSERT_EQ(app->settingsWindow(), nullptr);
    // Reopened after closing, Settings comes back at the exact top-left where it was left, not
    // over the main window.
    app->showSettings();
    drainEvents();
    ASSERT_NE(app->settingsWindow(), nullptr);
    EXPECT_EQ(app->settingsWindow()->frameGeometry().topLeft(), left);
}

TEST_F(ApplicationTest, WithoutTheMainWindowSettingsOpensAmidTheScreen) {
    start(true);
    app->showSettings();
    drainEvents();
    SettingsWindow* settings = app->settingsWindow();
    ASSERT_TRUE(settings && settings->isVisible());
    // Only the tray was shown, so Settings has no transient parent.
    EXPECT_EQ(settings->windowHandle()->transientParent(), nullptr);
    QRect screen = settings->screen()->availableGeometry();
    // Placed before its frame was known, by as much as the frame.
    QRect frame = settings->frameGeometry();
    // The allowed miss is half the frame's extra width plus extra height. For example, borders
    // adding 2 px across and 30 px down allow 16 px, plus 2.
    int slack = (frame.width() - settings->width() + frame.height() - settings->height()) / 2;
    EXPECT_LE((frame.center() - screen.center()).manhattanLength(), slack + 2);
}

// In a font so large that Settings' form is taller than the screen (as 14 pt makes it on a screen of
// 800 × 600): it opens whole on the screen, its form scrolling within it down to its last line, and the
// user may make it lower still.
TEST_F(ApplicationTest, InALargeFontSettingsOpensWithinALowScreen) {
    // Sets a 20 pt application font for the rest of the test and restores the old one on
    // destruction, even when an assertion returns early. before is a member initialiser, so it is
    // read before the constructor body changes the font.
    struct LargeFont {
        LargeFont() {
            QFont large(QStringLiteral("DejaVu Sans"));
            large.setPointSize(20);
            QApplication::setFont(large);
        }
        ~LargeFont() { QApplication::setFont(before); }
        QFont before = QApplication::font();
    } font;
    start(true);
    app->showMainWindow();
    app->showSettings();
    drainEvents();
    SettingsWindow* settings = app->settingsWindow();
    ASSERT_TRUE(settings && settings->isVisible());
    QRect screen = settings->screen()->availableGeometry();
    auto* scroll = settings->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Checks the premise: if the form fits on the screen, the later checks prove nothing.
    ASSERT_GT(scroll->widget()->layout()->totalHeightForWidth(settings->width()), screen.height())
        << "the form is taller";
    EXPECT_TRUE(screen.contains(settings->frameGeometry()))
        << settings->frameGeometry().y() << "+" << settings->frameGeometry().height() << " on "
        << screen.height();
    // A minimum height below the current height leaves room to make the window lower.
    EXPECT_LT(settings->minimumHeight(), settings->height());
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    drainEvents();
    QWidget* last = nullptr;
    // Finds the visible child whose bottom edge, mapped into the form, lies lowest. After
    // scrolling to the end, its whole rect must be visible.
    for (QWidget* control : scroll->widget()->findChildren<QWidget*>())
        if (control->isVisible() &&
            (!last || control->mapTo(scroll->widget(), QPoint(0, control->height())).y() >
                          last->mapTo(scroll->widget(), QPoint(0, last->height())).y()))
            last = control;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->visibleRegion(), QRegion(last->rect())) << "the last line is whole in view";
    settings->close();
    drainEvents();
    // app is reset while the font object is still alive, so the windows are gone before the old
    // font is restored.
    app.reset();
}

// With no tray in the session, toggling the setting never creates an icon, and trayShown stays
// false.
TEST_F(ApplicationTest, WhereTheSessionHasNoTrayTheSettingBringsNoIcon) {
    start(false);
    EXPECT_EQ(app->trayIcon(), nullptr);
    m().settings().setShowInMenuBar(false);
    m().settings().setShowInMenuBar(true);
    EXPECT_EQ(app->trayIcon(), nullptr);
    EXPECT_FALSE(app->trayShown());
}

// A tray that comes after the start, as a panel that starts later at login brings one: from then on the
// program lives in it as if it had been there at start, and Settings no longer says there is none.
TEST_F(ApplicationTest, ATrayThatComesLaterTakesTheProgramIn) {
    start(false);
    app->start({});
    app->showSettings();
    drainEvents();
    ASSERT_NE(app->mainWindow(), nullptr);
    QLabel* note = app->settingsWindow()->noTray();
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(),
              "The desktop has no tray yet. The icon appears once one starts; until then, closing "
              "Pelmora's window quits it.");
    // Once trayAppeared is called the icon shows at once and the no-tray note hides. From then on,
    // closing both windows does not call quit.
    app->trayAppeared();
    ASSERT_NE(app->trayIcon(), nullptr);
    EXPECT_TRUE(app->trayIcon()->isVisible());
    EXPECT_FALSE(note->isVisible());
    app->mainWindow()->close();
    app->settingsWindow()->close();
    drainEvents();
    EXPECT_EQ(quits, 0);
    app->showSettings();
    EXPECT_FALSE(app->settingsWindow()->noTray()->isVisible());

    // The setting still decides whether the icon is shown.
    m().settings().setShowInMenuBar(false);
    EXPECT_EQ(app->trayIcon(), nullptr);
    m().settings().setShowInMenuBar(true);
    ASSERT_NE(app->trayIcon(), nullptr);
}

TEST_F(ApplicationTest, MinimisingTheLastWindowDoesNotQuit) {
    start();
    app->start({});
    drainEvents();
    // Minimising the only window is not closing it, so quit is not called.
    app->mainWindow()->showMinimized();
    drainEvents();
    EXPECT_EQ(quits, 0);
}

TEST_F(ApplicationTest, FilesOpenedWhileTheWindowIsShownLeaveTheirMessageToItsAlert) {
    // kept is saved before start, so two.pelmorarules adds nothing while one.pelmorarules adds one
    // rule, making two in all. With the main window shown, the message goes to its alert and no
    // notification is posted.
    Rule kept = commandRule("kept");
    h.store().saveRules({kept});
    start();
    app->start({});
    drainEvents();
    app->openFiles({path(rulesFile("one.pelmorarules", {commandRule("new")})),
                    path(rulesFile("two.pelmorarules", {kept}))});
    drainEvents();
    EXPECT_EQ(m().ruleBook().rules().size(), 2u);
    EXPECT_EQ(m().ruleBook().importMessage(), "Every rule in two.pelmorarules is already in Pelmora.");
    EXPECT_TRUE(h.notifications->posted.empty());
    ASSERT_NE(app->mainWindow()->importAlert(), nullptr);
    EXPECT_TRUE(standsOver(app->mainWindow()->importAlert(), app->mainWindow()));
    EXPECT_EQ(app->mainWindow()->importAlert()->text(),
              "Every rule in two.pelmorarules is already in Pelmora.");
}

TEST_F(ApplicationTest, FilesOpenedWithoutAWindowOnScreenAreToldInANotification) {
    // Runs twice, once with no main window and once with it minimised. Each run gets a fresh
    // harness and application, so notifications and rules do not carry over.
    for (bool minimised : {false, true}) {
        SCOPED_TRACE(minimised);
        ModelHarness fresh;
        Application::Options options;
        options.quit = [] {};
        Application application(quietServices(fresh), options);
        if (minimised) {
            application.showMainWindow();
            application.mainWindow()->showMinimized();
            drainEvents();
        }
        auto one = fresh.home.write("one.pelmorarules", RuleFile::encode({commandRule("a")}));
        auto two = fresh.home.write("two.pelmorarules", "not json");
        auto before = application.model().ruleBook().rules().size();
        // The file that is not JSON fails, yet the good file still imports. The failure is posted
        // as one notification with no section, and importMessage stays empty.
        application.openFiles({path(one), path(two)});

        EXPECT_EQ(application.model().ruleBook().rules().size(), before + 1);
        ASSERT_EQ(fresh.notifications->posted.size(), 1u);
        const NotificationRequest& posted = fresh.notifications->posted.front();
        EXPECT_EQ(posted.title, "Pelmora Rules");
        EXPECT_EQ(posted.body, "two.pelmorarules is not a Pelmora rules file.");
        EXPECT_EQ(posted.section, std::nullopt);
        EXPECT_EQ(application.model().ruleBook().importMessage(), std::nullopt);
    }
}

TEST_F(ApplicationTest, ANotificationClickOpensItsSectionInTheMainWindow) {
    start();
    // Section names that differ in case, are empty, have a leading space or are a number are
    // ignored: no window opens and the section stays processes.
    for (const char* raw : {"Rules", "", " rules", "7"}) {
        h.notifications->click(NotificationRequest::make("t", "b", raw));
        drainEvents();
        EXPECT_EQ(app->mainWindow(), nullptr) << raw;
        EXPECT_EQ(m().navigation().section(), AppSection::processes) << raw;
    }
    h.notifications->click(NotificationRequest::make("t", "b", "rules"));
    drainEvents();
    ASSERT_NE(app->mainWindow(), nullptr);
    EXPECT_TRUE(app->mainWindow()->isVisible());
    EXPECT_EQ(m().navigation().section(), AppSection::rules);
    // The sidebar's selection is exactly the rules row, matching the section in the model.
    EXPECT_EQ(app->mainWindow()->sidebar()->selectedItems(),
              QList<QTreeWidgetItem*>{app->mainWindow()->sidebar()->row(AppSection::rules)});

    // A second click on an open but minimised window brings it back on its section.
    app->mainWindow()->showMinimized();
    drainEvents();
    h.notifications->click(NotificationRequest::make("t", "b", "history"));
    drainEvents();
    EXPECT_FALSE(app->mainWindow()->isMinimized());
    EXPECT_EQ(m().navigation().section(), AppSection::history);
}

// The harness loop sleeps 60 s with no window on screen and 5 s while the main window is shown.
// After the window closes, the next tick brings the sleep back to 60.
TEST_F(ApplicationTest, TheLoopSamplesOftenOnlyWhileAWindowIsOnScreen) {
    start();
    ASSERT_TRUE(h.settle(1));
    EXPECT_EQ(h.loopSleep()->deadline, 60);

    app->showMainWindow();
    ASSERT_TRUE(h.settle(2));
    EXPECT_EQ(h.loopSleep()->deadline, 5);

    app->mainWindow()->close();
    drainEvents();
    ASSERT_TRUE(h.tickAfter(5));
    EXPECT_EQ(h.loopSleep()->deadline, 60);
}

} // namespace
} // namespace pelmora
