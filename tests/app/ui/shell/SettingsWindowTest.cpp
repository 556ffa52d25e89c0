/*
 * Drives a real SettingsWindow over a model started on fake processes and a fake machine. It
 * checks what the window shows, when it writes settings, how it sizes itself, and how the login
 * switch and the rules backup behave. The fixture's open() reuses a model that the test has
 * already started. Tests that first prepare the home folder, such as a sync folder or a stored
 * backup, therefore start the model themselves before open(). Background work is awaited with
 * spinUntil. Folders that stop answering are imitated with FolderHold, and a test skips where that
 * is unavailable.
 */
#include "app/ui/shell/SettingsWindow.h"
#include "app/desktop/AutostartLoginItem.h"
#include "app/desktop/WindowApps.h"
#include "app/ui/DialogCheck.h"
#include "app/ui/common/Tone.h"
#include "app/ui/shell/ShellTesting.h"
#include "support/FolderHold.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace pelmora {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class SettingsWindowTest : public ::testing::Test {
protected:
    // Builds the window from the model's settings, backup, app-in-front and desktop parts and
    // shows it. It then waits until the background look for the sync folder has filled the footer.
    void open() {
        if (!h.model)
            startQuietModel(h);
        window = std::make_unique<SettingsWindow>(m().settings(), m().rulesBackup(), m().appInFront(),
                                                  m().desktop());
        window->show();
        ASSERT_TRUE(lookedForTheSyncFolder(*window));
    }
    // The sync folder is looked for in the background; the backup's footer says what was found.
    static bool lookedForTheSyncFolder(const SettingsWindow& window) {
        // The footer stays empty until the look reports, so a false result means the look never
        // finished while spinUntil was waiting.
        return spinUntil([&] { return !window.backupFooter()->text().isEmpty(); });
    }
    AppModel& m() { return *h.model; }
    fs::path backup() const { return h.home / "Nextcloud/Pelmora/Rules.pelmorarules"; }
    // The desktop answered the last change of the login switch.
    bool answered() const { return window->openAtLogin()->isEnabled(); }
    // The question open in the window, once it is there.
    QMessageBox* question() {
        // Pending events run first, so a question opened by a click that was just made has been
        // shown. A question that exists but is hidden counts as none.
        drainEvents();
        return window->question() && window->question()->isVisible() ? window->question() : nullptr;
    }

    // Holds the temporary home, the model and the fakes that the tests reach, such as the clock,
    // activations and login item.
    ModelHarness h;
    // Declared after h, so the window is destroyed before the model whose parts it was built from.
    std::unique_ptr<SettingsWindow> window;
};

// The interval picker is read with the words before it, as a form's field is with its label.
TEST_F(SettingsWindowTest, TheIntervalIsReadWithItsLabel) {
    open();
    // The label relation is what lets a screen reader announce the picker with the words before
    // it.
    QAccessibleInterface* picker = QAccessible::queryAccessibleInterface(window->interval());
    ASSERT_TRUE(picker);
    auto labels = picker->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front().first->text(QAccessible::Name), "Refresh while a window is open");
    // The value reads as the shown choice. With nothing stored, that is the five-second default.
    EXPECT_EQ(picker->text(QAccessible::Value), "Every 5 seconds");
}

TEST_F(SettingsWindowTest, NothingWrittenShowsTheDefaults) {
    open();
    for (QCheckBox* box : {window->showInMenuBar(), window->notifyOnAction(),
                           window->notifyAboutSuggestions(), window->warnSwapGrowth()})
        EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
    EXPECT_EQ(window->interval()->currentText(), "Every 5 seconds");
    EXPECT_FALSE(window->backup()->isChecked());
    EXPECT_FALSE(window->openAtLogin()->isChecked());
    EXPECT_FALSE(window->loginError()->isVisible());
    EXPECT_FALSE(window->backupError()->isVisible());
    // With nothing stored, the window opens at a fixed width of 460 pixels.
    EXPECT_EQ(window->width(), 460);
}

// Where the screen has room, Settings opens as tall as all it holds, with nothing to scroll to, and no
// taller. The user may make it lower, down to a dozen lines, and it scrolls then. A row that comes while it
// shows all makes it taller by that row; once made lower, it keeps the user's height.
TEST_F(SettingsWindowTest, OpensAsTallAsAllItHoldsAndTheUserMayMakeItLower) {
    open();
    drainEvents();
    auto* scroll = window->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // The height that the content needs at the viewport's current width, so that wrapped labels
    // count in full.
    auto content = [&] {
        return scroll->widget()->layout()->totalHeightForWidth(scroll->viewport()->width());
    };
    // Without room on the screen the window could not open at full height, and the checks below
    // would not hold.
    ASSERT_LT(content(), window->screen()->availableGeometry().height()) << "the screen has room";
    EXPECT_GE(window->height(), content());
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    // A maximum equal to the current height keeps the user from dragging the window taller than
    // its content.
    EXPECT_EQ(window->maximumHeight(), window->height());
    // The floor is a dozen lines of the window's font. For example, with a 17-pixel line the
    // minimum may be at most 204 pixels.
    EXPECT_LE(window->minimumHeight(), 12 * window->fontMetrics().height());

    const std::string line = "To let Pelmora see the app in front, run: gnome-extensions enable "
                             "activations@pelmora.org, then log out and back in.";
    int before = window->height();
    // A long explanation adds a wrapped row. While the window still shows everything, it grows by
    // that row instead of scrolling.
    h.activations->setUnknownBecause(line);
    drainEvents();
    EXPECT_GT(window->height(), before);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);

    // Shrinking to the minimum makes the content overflow, so the scroll bar gets a range.
    window->resize(window->width(), window->minimumHeight());
    drainEvents();
    EXPECT_EQ(window->height(), window->minimumHeight());
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // Removing the row after the user made the window lower leaves the user's height as it was.
    h.activations->setUnknownBecause("");
    drainEvents();
    EXPECT_EQ(window->height(), window->minimumHeight());
}

// Closed from the keyboard as other settings windows are, wherever the focus is in it.
TEST_F(SettingsWindowTest, EscapeAndCtrlWCloseIt) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Each key gets a freshly opened window, because the case before it closed the last one and
    // open() replaces it.
    for (const Case& c :
         {Case{"Esc", Qt::Key_Escape, Qt::NoModifier}, Case{"Ctrl+W", Qt::Key_W, Qt::ControlModifier}}) {
        open();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get())) << c.name;
        // The focus is placed inside a control, so the shortcut is shown to work from wherever the
        // focus is.
        window->interval()->setFocus();
        QTest::keyClick(window->windowHandle(), c.key, c.modifiers);
        EXPECT_FALSE(window->isVisible()) << c.name;
    }
}

// Linux's words: the tray, the file manager, the sync folder; none of the other platform's.
TEST_F(SettingsWindowTest, SpeaksOfTheTrayAndNotOfAnotherPlatform) {
    open();
    EXPECT_EQ(window->showInMenuBar()->text(), "Show in tray");
    // Word boundaries and case-insensitive matching catch "macOS" and "dock" but not words that
    // merely contain them.
    const QRegularExpression foreign(QStringLiteral("\\b(Mac|macOS|Finder|menu bar|Dock|iCloud)\\b"),
                                     QRegularExpression::CaseInsensitiveOption);
    // Gathers the title, every label and every button, so any visible wording is searched.
    std::vector<QString> texts{window->windowTitle()};
    for (auto* label : window->findChildren<QLabel*>())
        texts.push_back(label->text());
    for (auto* button : window->findChildren<QAbstractButton*>())
        texts.push_back(button->text());
    for (const auto& text : texts)
        EXPECT_FALSE(foreign.match(text).hasMatch()) << text.toStdString();
    // More than eight texts must be found, so an empty collection cannot pass the search
    // trivially.
    EXPECT_GT(texts.size(), 8u);
}

TEST_F(SettingsWindowTest, EachControlWritesItsSettingAtOnce) {
    open();
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<bool(const Defaults&)> written;
    };
    // setCurrentIndex never emits activated, while a choice from the list does. The signal is
    // emitted by hand to imitate the user.
    auto pick = [this](int seconds) {
        int index = window->interval()->findData(seconds);
        window->interval()->setCurrentIndex(index);
        emit window->interval()->activated(index);
    };
    // The cases run in order on one window. Each click toggles the state left by the one before,
    // so the last case turns the tray switch back on and expects true.
    for (const auto& c : std::vector<Case>{
             {"show in tray", [&] { window->showInMenuBar()->click(); },
              [](const Defaults& d) { return !d.get(setting::showInMenuBar); }},
             {"notify on action", [&] { window->notifyOnAction()->click(); },
              [](const Defaults& d) { return !d.get(setting::notifyOnAction); }},
             {"notify about suggestions", [&] { window->notifyAboutSuggestions()->click(); },
              [](const Defaults& d) { return !d.get(setting::notifyAboutSuggestions); }},
             {"warn swap growth", [&] { window->warnSwapGrowth()->click(); },
              [](const Defaults& d) { return !d.get(setting::warnSwapGrowth); }},
             {"every 2 seconds", [&] { pick(2); },
              [](const Defaults& d) { return d.get(setting::openInterval) == 2; }},
             {"every 10 seconds", [&] { pick(10); },
              [](const Defaults& d) { return d.get(setting::openInterval) == 10; }},
             {"show in tray again", [&] { window->showInMenuBar()->click(); },
              [](const Defaults& d) { return d.get(setting::showInMenuBar); }},
         }) {
        c.act();
        // storedDefaults reads what was written, not what the window shows, so each case proves
        // the write followed its act at once.
        EXPECT_TRUE(c.written(h.storedDefaults())) << c.name;
    }
}

// A settings folder that cannot be written: the window says so under its controls, the switch stays as
// the user set it for this run, and the line goes once a write succeeds.
TEST_F(SettingsWindowTest, AFailedSaveIsShownUntilASaveSucceeds) {
    // A plain file stands where the settings folder must be made, so the save fails with "Not a
    // directory".
    h.home.write(".config", "a file where the folder should be");
    open();
    EXPECT_FALSE(window->saveError()->isVisible());
    window->warnSwapGrowth()->click();
    // The pending save is forced now rather than left to run later.
    Saving::names(m().saving().flush());
    ASSERT_TRUE(spinUntil([&] { return window->saveError()->isVisible(); }));
    EXPECT_EQ(window->saveError()->text(),
              "Settings could not be saved: Not a directory. They hold until Pelmora quits.");
    // The switch started on and was clicked, so unchecked is the user's choice. It is kept in
    // memory even though the write failed.
    EXPECT_FALSE(window->warnSwapGrowth()->isChecked());

    // Once the obstacle is gone, a change to a different setting saves all settings, including the
    // one whose write failed.
    fs::remove(h.home / ".config");
    window->notifyOnAction()->click();
    Saving::names(m().saving().flush());
    ASSERT_TRUE(spinUntil([&] { return !window->saveError()->isVisible(); }));
    EXPECT_FALSE(h.storedDefaults().get(setting::warnSwapGrowth))
        << "the change that failed is written with the next";
}

TEST_F(SettingsWindowTest, ASettingChangedElsewhereShowsAtOnce) {
    open();
    // No events are drained between the model's changes and the checks, so the controls must
    // follow synchronously.
    m().settings().setShowInMenuBar(false);
    m().settings().setNotifyOnAction(false);
    m().settings().setOpenInterval(10);
    EXPECT_FALSE(window->showInMenuBar()->isChecked());
    EXPECT_FALSE(window->notifyOnAction()->isChecked());
    EXPECT_EQ(window->interval()->currentText(), "Every 10 seconds");
}

TEST_F(SettingsWindowTest, AnIntervalSetElsewhereShowsNoChoice) {
    // Seven matches none of the picker's entries, so nothing is selected (index -1) rather than a
    // neighbouring choice.
    h.storedDefaults().set(setting::openInterval, 7);
    open();
    EXPECT_EQ(window->interval()->currentIndex(), -1);
}

TEST_F(SettingsWindowTest, OpenAtLoginWritesAndRemovesTheAutostartEntry) {
    open();
    window->openAtLogin()->click();
    // answered() turns true once the switch is enabled again, meaning the desktop has reported the
    // outcome of the change.
    ASSERT_TRUE(spinUntil([&] { return answered(); }));
    EXPECT_TRUE(window->openAtLogin()->isChecked());
    // The entry written names the installed program path /usr/bin/pelmora.
    EXPECT_EQ(readFile(h.loginItem->file()), AutostartLoginItem::entry("/usr/bin/pelmora").toStdString());
    window->openAtLogin()->click();
    ASSERT_TRUE(spinUntil([&] { return answered(); }));
    EXPECT_FALSE(window->openAtLogin()->isChecked());
    EXPECT_FALSE(fs::exists(h.loginItem->file()));
    EXPECT_FALSE(window->loginError()->isVisible());
}

TEST_F(SettingsWindowTest, AFailedLoginChangeShowsInRedAndTheSwitchGoesBack) {
    // The autostart folder cannot be made: a file is in its way.
    h.home.write(".config/autostart", "");
    open();
    window->openAtLogin()->click();
    ASSERT_TRUE(spinUntil([&] { return answered(); }));
    // The change failed, so the switch falls back to off.
    EXPECT_FALSE(window->openAtLogin()->isChecked());
    EXPECT_TRUE(window->loginError()->isVisible());
    EXPECT_TRUE(window->loginError()->text().contains("autostart"))
        << window->loginError()->text().toStdString();
    // The error line uses the red tone resolved against the window's own palette.
    EXPECT_EQ(window->loginError()->palette().color(QPalette::WindowText),
              toneColor(Tone::red, window->palette()));

    // The next change that works clears it.
    fs::remove(h.home / ".config/autostart");
    window->openAtLogin()->click();
    ASSERT_TRUE(spinUntil([&] { return answered(); }));
    EXPECT_TRUE(window->openAtLogin()->isChecked());
    EXPECT_FALSE(window->loginError()->isVisible());
}

TEST_F(SettingsWindowTest, TheLoginSwitchIsReadAgainWhenTheWindowComesBack) {
    open();
    window->hide();
    // The entry is turned on behind the window's back. Showing the window again must read it anew.
    h.loginItem->setEnabled(true);
    window->show();
    EXPECT_TRUE(spinUntil([&] { return window->openAtLogin()->isChecked(); }));
}

// The entry lies in the home folder, which may stop answering: the window shows and answers meanwhile,
// and the switch follows once the entry could be read.
TEST_F(SettingsWindowTest, ALoginEntryThatCannotBeReadHoldsUpNothing) {
    open();
    window->hide();
    h.loginItem->setEnabled(true);
    // While held, reads in the autostart folder hang until release(). held() counts the reads
    // caught waiting.
    FolderHold hold(h.paths.autostart());
    if (!hold.available())
        GTEST_SKIP() << hold.why();
    window->show();
    ASSERT_TRUE(spinUntil([&] { return hold.held() > 0; }));
    // While the login read hangs, a click on another control still takes effect at once.
    window->showInMenuBar()->click();
    EXPECT_FALSE(m().settings().showInMenuBar()) << "the window answers";
    // The switch keeps its old state until the entry has actually been read.
    EXPECT_FALSE(window->openAtLogin()->isChecked());
    hold.release();
    EXPECT_TRUE(spinUntil([&] { return window->openAtLogin()->isChecked(); }));
}

TEST_F(SettingsWindowTest, WithoutASyncFolderTheBackupCannotBeUsed) {
    open();
    // The fresh home has no sync folder, so both backup controls are disabled and the footer
    // explains how to get one.
    EXPECT_FALSE(window->backup()->isEnabled());
    EXPECT_FALSE(window->restore()->isEnabled());
    EXPECT_EQ(window->backup()->text(), "Back up rules to your sync folder");
    EXPECT_EQ(window->backupFooter()->text(),
              "Set up Nextcloud or Dropbox in your home folder to back up your rules.");
}

TEST_F(SettingsWindowTest, ADesktopThatHidesTheAppInFrontIsSaidOnceInFull) {
    open();
    EXPECT_FALSE(window->appInFrontUnknown()->isVisible())
        << "nothing to say while the app in front is known";

    const std::string line = "To let Pelmora see the app in front, run: gnome-extensions enable "
                             "activations@pelmora.org, then log out and back in.";
    // Said as soon as the desktop stops telling, with the window open.
    h.activations->setUnknownBecause(line);
    // The explanation must appear while the window is already open, without it being reopened.
    drainEvents();
    QLabel* label = window->appInFrontUnknown();
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text().toStdString(), line);
    // Wrapped within the form, every line of it in the window.
    EXPECT_LE(label->width(), window->width());
    // The label is at least as tall as its wrapped text needs at its width, so no line is cut.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    // The label's bottom edge, mapped into window coordinates, lies within the window's height.
    EXPECT_LE(label->mapTo(window.get(), QPoint(0, label->height())).y(), window->height());
    // Every visible label mentioning the app in front is counted, so a second copy of the sentence
    // would fail the test.
    int saying = 0;
    for (QLabel* each : window->findChildren<QLabel*>())
        saying += each->isVisible() && each->text().contains(QStringLiteral("app in front"));
    EXPECT_EQ(saying, 1);

    h.activations->setUnknownBecause("");
    drainEvents();
    EXPECT_FALSE(label->isVisible());
}

TEST_F(SettingsWindowTest, TheSyncFolderNamesTheBackupAndTurningItOnWritesIt) {
    // The sync folder is made before the model starts, so the first look finds it. The model is
    // started here, and open() reuses it.
    h.home.mkdir("Dropbox");
    startQuietModel(h);
    m().ruleBook().setRules({commandRule("a")});
    open();
    EXPECT_TRUE(window->backup()->isEnabled());
    EXPECT_EQ(window->backup()->text(), "Back up rules to Dropbox");
    EXPECT_EQ(window->restore()->text(), "Restore Rules from Dropbox…");
    EXPECT_EQ(window->backupFooter()->text(),
              "Saved to Pelmora/Rules.pelmorarules in Dropbox whenever a rule "
              "changes. Restoring replaces the rules on this computer.");
    window->backup()->click();
    // There is no backup file yet, so turning the backup on must succeed without asking anything.
    ASSERT_TRUE(spinUntil([&] { return m().rulesBackup().backupToICloud(); }));
    EXPECT_EQ(question(), nullptr);
    EXPECT_TRUE(window->backup()->isChecked());
    // The current rules are written as soon as the backup turns on, without waiting for a rule to
    // change.
    EXPECT_TRUE(spinUntil([&] {
        return readFile(h.home / "Dropbox/Pelmora/Rules.pelmorarules") ==
               RuleFile::encode(m().ruleBook().rules());
    })) << "written without waiting for another change";
}

TEST_F(SettingsWindowTest, RestoringAsksFirstAndACancelChangesNothing) {
    h.home.mkdir("Nextcloud");
    std::vector<Rule> saved{commandRule("saved")}, current{commandRule("current")};
    // A backup of different rules lies in the sync folder before the model starts.
    h.home.write("Nextcloud/Pelmora/Rules.pelmorarules", RuleFile::encode(saved));
    startQuietModel(h);
    m().ruleBook().setRules(current);
    open();

    window->restore()->click();
    QMessageBox* box = question();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(testing::standsOver(box, window.get()));
    EXPECT_EQ(box->text(), "Replace the rules on this computer with the Nextcloud backup?");
    // Cancelling leaves the current rules in place.
    ASSERT_TRUE(press(box, "Cancel"));
    EXPECT_EQ(m().ruleBook().rules(), current);

    window->restore()->click();
    // A second click asks again. question() drains events first, so the new box is found.
    ASSERT_TRUE(press(question(), "Replace Rules"));
    EXPECT_TRUE(spinUntil([&] { return m().ruleBook().rules() == saved; }));
    EXPECT_FALSE(window->backupError()->isVisible());
}

TEST_F(SettingsWindowTest, AFailedRestoreShowsInRed) {
    h.home.mkdir("Nextcloud");
    // The sync folder exists but holds no backup file, so the restore has nothing to read and
    // fails.
    open();
    window->restore()->click();
    ASSERT_TRUE(press(question(), "Replace Rules"));
    EXPECT_TRUE(spinUntil([&] { return window->backupError()->isVisible(); }));
    EXPECT_TRUE(window->backupError()->text().startsWith("Could not restore: "))
        << window->backupError()->text().toStdString();
}

TEST_F(SettingsWindowTest, ABackupOfOtherRulesIsNotWrittenOverUnasked) {
    struct Case {
        const char* answer;
        bool backupOn;
        bool rulesFromBackup;
        bool backupKept;
    };
    // Cancel leaves the backup off and the file untouched. "Replace Backup" turns it on and writes
    // this computer's rules over the file. "Restore Rules" turns it on and loads the rules from
    // the file, so the file keeps its content.
    for (const auto& c : std::vector<Case>{
             {"Cancel", false, false, true},
             {"Replace Backup", true, false, false},
             {"Restore Rules", true, true, true},
         }) {
        SCOPED_TRACE(c.answer);
        // Each case needs its own home, model and window, so the fixture's members are not used.
        ModelHarness fresh;
        fresh.home.mkdir("Nextcloud");
        std::vector<Rule> theirs{commandRule("theirs")}, mine{commandRule("mine")};
        auto file = fresh.home.write("Nextcloud/Pelmora/Rules.pelmorarules", RuleFile::encode(theirs));
        std::string before = readFile(file);
        startQuietModel(fresh);
        fresh.model->ruleBook().setRules(mine);
        SettingsWindow settingsWindow(fresh.model->settings(), fresh.model->rulesBackup(),
                                      fresh.model->appInFront(), fresh.model->desktop());
        settingsWindow.show();
        ASSERT_TRUE(lookedForTheSyncFolder(settingsWindow));

        settingsWindow.backup()->click();
        ASSERT_TRUE(spinUntil([&] { return settingsWindow.question() != nullptr; }));
        QMessageBox* box = settingsWindow.question();
        EXPECT_EQ(box->text(),
                  "Nextcloud already holds a backup of other rules. Replace it with the rules on "
                  "this computer, or restore the rules from it?");
        // Until an answer is given, the switch stays off and the file is byte for byte as it was.
        EXPECT_FALSE(settingsWindow.backup()->isChecked());
        EXPECT_EQ(readFile(file), before);

        ASSERT_TRUE(press(box, c.answer));
        EXPECT_TRUE(spinUntil([&] { return fresh.model->rulesBackup().backupToICloud() == c.backupOn; }));
        EXPECT_TRUE(spinUntil(
            [&] { return fresh.model->ruleBook().rules() == (c.rulesFromBackup ? theirs : mine); }));
        EXPECT_EQ(settingsWindow.backup()->isChecked(), c.backupOn);
        EXPECT_EQ(fresh.model->ruleBook().rules(), c.rulesFromBackup ? theirs : mine);
        // Pending saves are flushed before the file is read back, so a replacement that is still
        // due gets counted.
        Saving::names(fresh.model->saving().flush());
        EXPECT_EQ(RuleFile::decode(readFile(file)), c.backupKept ? theirs : mine);
    }
}

TEST_F(SettingsWindowTest, ABackupOfTheSameRulesIsSimplyKeptUp) {
    h.home.mkdir("Nextcloud");
    std::vector<Rule> same{commandRule("same")};
    h.home.write("Nextcloud/Pelmora/Rules.pelmorarules", RuleFile::encode(same));
    startQuietModel(h);
    m().ruleBook().setRules(same);
    open();
    window->backup()->click();
    ASSERT_TRUE(spinUntil([&] { return m().rulesBackup().backupToICloud(); }));
    // The backup holds the same rules, so turning it on asks nothing.
    EXPECT_EQ(question(), nullptr);
}

// A sync folder that stops answering: the switch waits for the backup to be read, then stays off and the
// window says why; nothing is written over what may be there.
TEST_F(SettingsWindowTest, ASyncFolderThatDoesNotAnswerLeavesTheBackupOff) {
    // A backup already exists, so turning the backup on must read it first.
    h.home.write("Nextcloud/Pelmora/Rules.pelmorarules", RuleFile::encode({commandRule("theirs")}));
    open();
    FolderHold hold(h.home / "Nextcloud/Pelmora");
    if (!hold.available())
        GTEST_SKIP() << hold.why();
    window->backup()->click();
    // Waits until the read of the backup is stuck in the held folder.
    ASSERT_TRUE(spinUntil([&] { return hold.held() > 0; }));
    // The switch is disabled while the read is pending and is not checked early.
    EXPECT_FALSE(window->backup()->isEnabled());
    EXPECT_FALSE(window->backup()->isChecked());

    // Moving the fake clock on ends the wait for the folder, and the window then reports that no
    // answer came.
    h.clock->advance(10);
    ASSERT_TRUE(spinUntil([&] { return window->backupError()->isVisible(); }));
    EXPECT_EQ(window->backupError()->text(), "Nextcloud did not answer, so the backup could not be read.");
    EXPECT_TRUE(window->backup()->isEnabled());
    EXPECT_FALSE(window->backup()->isChecked());
    // The model's backup switch also stayed off, so nothing was written over the existing file.
    EXPECT_FALSE(m().rulesBackup().backupToICloud());
    hold.release();
}

// A network sync folder that stops answering while Settings comes to the front again and again: the
// looks wait apart from the pool the rest of the program shares, so the app in front is still named;
// Settings says the folder does not answer rather than that there is none, and finds it once it does.
TEST_F(SettingsWindowTest, AHungSyncFolderLeavesTheAppInFrontNamed) {
    h.home.mkdir("Nextcloud");
    open();
    ASSERT_EQ(window->backup()->text(), "Back up rules to Nextcloud");
    FolderHold hold(h.home / "Nextcloud", true);
    if (!hold.available())
        GTEST_SKIP() << hold.why();
    // Twenty activations each come while the folder hangs, so many looks into it are left waiting
    // at once.
    for (int activated = 0; activated < 20; ++activated) {
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(window.get(), &activate);
        drainEvents();
    }
    ASSERT_TRUE(spinUntil([&] { return hold.held() > 0; }));

    const DesktopApp editor{"/usr/share/applications/org.example.Editor.desktop", "org.example.Editor"};
    // An app lookup that knows only pid 401, so the naming does not depend on the machine.
    WindowApps apps([&](std::int32_t pid) { return pid == 401 ? std::optional(editor) : std::nullopt; },
                    nullptr, nullptr);
    std::optional<ActiveApp> named;
    apps.identify(401, "", [&](std::optional<ActiveApp> front) { named = std::move(front); });
    // With the looks still hanging, naming the app in front must still finish within the given
    // limit.
    EXPECT_TRUE(spinUntil([&] { return named.has_value(); }, 10'000)) << "the app in front is named";
    EXPECT_EQ(named, (ActiveApp{401, editor}));

    // Moving the clock on ends the wait, and the footer then tells a folder that does not answer
    // apart from a missing one.
    h.clock->advance(10);
    EXPECT_TRUE(spinUntil([&] {
        return window->backupFooter()->text() ==
               "Nextcloud does not answer. Your rules can be backed up there once it does.";
    })) << window->backupFooter()->text().toStdString();
    EXPECT_EQ(window->backup()->text(), "Back up rules to Nextcloud");
    EXPECT_FALSE(window->backup()->isEnabled());
    EXPECT_FALSE(window->restore()->isEnabled());

    hold.release();
    window->hide();
    // Showing the window again starts a new look. Now that the folder answers, the backup becomes
    // usable.
    window->show();
    EXPECT_TRUE(spinUntil([&] { return window->backup()->isEnabled(); }));
    EXPECT_TRUE(
        window->backupFooter()->text().startsWith("Saved to Pelmora/Rules.pelmorarules in Nextcloud"));
}

} // namespace
} // namespace pelmora
