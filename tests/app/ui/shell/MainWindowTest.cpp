/*
 * Checks the rules-file helpers and the main window, driven through a model that the harness
 * starts. The two RulesFiles tests call proposedName and write directly. The fixture tests build a
 * MainWindow over the harness model with a ScriptedFileChooser, so file questions reach the
 * chooser instead of a real dialog. Each test changes the model's ruleBook or navigation, or
 * presses keys in the sidebar, and then checks what the window shows or what the chooser was
 * asked. Exports are written apart from the window, so their results are polled with spinUntil;
 * other checks follow drainEvents so that pending events have been handled first.
 */
#include "app/ui/shell/MainWindow.h"
#include "app/ui/DialogCheck.h"
#include "app/ui/processes/ProcessesView.h"
#include "app/ui/shell/RulesFiles.h"
#include "app/ui/shell/ShellTesting.h"
#include "app/ui/shell/Sidebar.h"
#include "app/ui/shell/SidebarRows.h"
#include "support/FolderHold.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace pelmora {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Builds one commandRule per name from "p0", "p1", … (taken from the running size) and then
// overwrites its name, so {"a", "b"} gives two rules built from p0 and p1 and named a and b.
std::vector<Rule> named(std::vector<std::string> names) {
    std::vector<Rule> rules;
    for (auto& name : names) {
        rules.push_back(commandRule("p" + std::to_string(rules.size())));
        rules.back().name = std::move(name);
    }
    return rules;
}

// A single rule's name is proposed unchanged, even with spaces or when empty; two rules or none
// get the default name; slashes become dashes, so "../../.bashrc" turns into "..-..-.bashrc"; a
// name of exactly "." or ".." gives an empty proposal.
TEST(RulesFiles, TheProposedNameIsTheOneRulesNameAndNeverAPath) {
    struct Case {
        std::vector<std::string> rules;
        QString proposed;
    };
    for (const auto& c : std::vector<Case>{
             {{"Quiet Slack"}, "Quiet Slack"},
             {{"  Node ≥ 2 GB  "}, "  Node ≥ 2 GB  "},
             {{""}, ""},
             {{"a", "b"}, "Pelmora Rules"},
             {{}, "Pelmora Rules"},
             {{"../../.bashrc"}, "..-..-.bashrc"},
             {{"/etc/passwd"}, "-etc-passwd"},
             {{".."}, ""},
             {{"."}, ""},
         })
        EXPECT_EQ(RulesFiles::proposedName(named(c.rules)), c.proposed) << c.proposed.toStdString();
}

// write returns nullopt on success, and the written file must decode to rules that compare equal
// to those given, including the rule built with extra flags.
TEST(RulesFiles, WhatIsWrittenReadsBackAsTheSameRules) {
    TempDir folder;
    auto rules = std::vector<Rule>{commandRule("a"), commandRule("b", true, true)};
    auto file = folder / "two.pelmorarules";
    EXPECT_EQ(RulesFiles::write(QString::fromStdString(file.string()), rules), std::nullopt);
    EXPECT_EQ(RuleFile::decode(readFile(file)), rules);

    // A target whose parent folder does not exist must yield an error and leave no file behind.
    auto missing = folder / "no such folder" / "x.pelmorarules";
    EXPECT_NE(RulesFiles::write(QString::fromStdString(missing.string()), rules), std::nullopt);
    EXPECT_FALSE(fs::exists(missing));
}

class MainWindowTest : public ::testing::Test {
protected:
    // The model is started before the window is built over it, and events are drained after show
    // so every test begins from a settled window.
    void SetUp() override {
        startQuietModel(h);
        chooser = new ScriptedFileChooser;
        window = std::make_unique<MainWindow>(m(), chooser);
        window->show();
        drainEvents();
    }
    AppModel& m() { return *h.model; }
    // Writes the encoded rules under Downloads in the harness home and returns the file's path,
    // ready to hand to the chooser as an answer.
    fs::path rulesFile(const std::string& name, const std::vector<Rule>& rules) {
        return h.home.write("Downloads/" + name, RuleFile::encode(rules));
    }

    ModelHarness h;
    // The window's.
    ScriptedFileChooser* chooser = nullptr;
    // Declared after h, so it is destroyed first and never outlives the model it was built over.
    std::unique_ptr<MainWindow> window;
};

// No narrower than every column of the process table needs, its inspector folded away.
TEST_F(MainWindowTest, TheContentCannotShrinkBelowItsMinimum) {
    // Asks for a size far below the minimum; the central widget must still get at least leastWidth
    // and 480 pixels in height.
    window->resize(300, 200);
    drainEvents();
    EXPECT_GE(window->centralWidget()->width(), ProcessesView::leastWidth(*window));
    EXPECT_GE(window->centralWidget()->height(), 480);
    EXPECT_EQ(window->windowTitle(), "Pelmora");
}

TEST_F(MainWindowTest, EachSectionGetsAFreshPageAndTheOldOneGoes) {
    for (AppSection section : allAppSections) {
        // The QPointer turns null once the previous page is deleted, which is how the test sees
        // that the old page went.
        QPointer<QWidget> before = window->page();
        m().navigation().setSection(section);
        QWidget* page = window->page();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->property("section").toInt(), static_cast<int>(section));
        EXPECT_TRUE(page->isVisible());
        // A section without a page of its own shows its title.
        if (auto* title = qobject_cast<QLabel*>(page)) {
            EXPECT_EQ(title->text().toStdString(), SidebarRows::title(section));
        }
        // Runs pending deleteLater calls now, so a page that was scheduled for deletion is
        // actually gone before the QPointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (section != AppSection::processes) {
            EXPECT_TRUE(before.isNull()) << rawValue(section);
        }
        // The sidebar's selection must follow a section set through the model, not only one chosen
        // by a click.
        EXPECT_EQ(window->sidebar()->selectedItems(),
                  QList<QTreeWidgetItem*>{window->sidebar()->row(section)});
    }
}

// A keyboard user crosses the sidebar with the arrow keys, over the groups' headers, and each step shows
// its section; at either end the key does nothing.
TEST_F(MainWindowTest, TheArrowKeysCrossTheSidebarFromSectionToSection) {
    Sidebar* sidebar = window->sidebar();
    sidebar->setFocus();
    // Reads the section property of the current page and casts it back, so the check is on what is
    // displayed rather than on the model.
    auto shown = [&] { return static_cast<AppSection>(window->page()->property("section").toInt()); };
    struct Step {
        int key;
        AppSection section;
    };
    // Down walks from processes to activity and then stays there; Up walks back and stops at
    // processes; End and Home jump to the two ends; Left changes nothing.
    for (const Step& step : std::vector<Step>{
             {Qt::Key_Down, AppSection::projects},
             {Qt::Key_Down, AppSection::suggestions},
             {Qt::Key_Down, AppSection::history},
             {Qt::Key_Down, AppSection::stats},
             {Qt::Key_Down, AppSection::rules},
             {Qt::Key_Down, AppSection::activity},
             {Qt::Key_Down, AppSection::activity},
             {Qt::Key_Up, AppSection::rules},
             {Qt::Key_Up, AppSection::stats},
             {Qt::Key_Up, AppSection::history},
             {Qt::Key_Up, AppSection::suggestions},
             {Qt::Key_Up, AppSection::projects},
             {Qt::Key_Up, AppSection::processes},
             {Qt::Key_Up, AppSection::processes},
             {Qt::Key_End, AppSection::activity},
             {Qt::Key_Home, AppSection::processes},
             {Qt::Key_Left, AppSection::processes},
         }) {
        QTest::keyClick(sidebar, static_cast<Qt::Key>(step.key));
        drainEvents();
        // The model's section, the shown page, the selection and the current item must all agree
        // after each key.
        EXPECT_EQ(rawValue(m().navigation().section()), rawValue(step.section)) << "key " << step.key;
        EXPECT_EQ(rawValue(shown()), rawValue(step.section)) << "key " << step.key;
        EXPECT_EQ(sidebar->selectedItems(), QList<QTreeWidgetItem*>{sidebar->row(step.section)});
        EXPECT_EQ(sidebar->currentItem(), sidebar->row(step.section));
    }
}

TEST_F(MainWindowTest, ImportingSeveralFilesImportsEachAndTheAlertShowsTheLast) {
    // The model starts with kept; one adds first; broken has the wrong format; two repeats kept
    // and adds second.
    Rule kept = commandRule("kept"), first = commandRule("first"), second = commandRule("second");
    m().ruleBook().setRules({kept});
    auto one = rulesFile("one.pelmorarules", {first});
    auto broken = h.home.write("Downloads/broken.pelmorarules", "{\"format\": \"other\"}");
    auto two = rulesFile("two.pelmorarules", {kept, second});

    // Setting importing must put a question to the chooser that allows several files and is asked
    // over this window.
    m().ruleBook().setImporting(true);
    drainEvents();
    ASSERT_TRUE(chooser->asking());
    EXPECT_EQ(chooser->questions.back(), RulesFiles::importing());
    EXPECT_TRUE(chooser->questions.back().multiple);
    EXPECT_EQ(chooser->over, window.get());
    // Of the three files, one adds first, broken adds nothing, and two adds only second because
    // kept is already present, so the book ends as kept, first, second and the alert speaks only
    // of the last file.
    chooser->answer({one, broken, two});
    drainEvents();

    EXPECT_FALSE(m().ruleBook().importing());
    ASSERT_EQ(m().ruleBook().rules().size(), 3u);
    EXPECT_EQ(m().ruleBook().rules()[1].name, "first");
    EXPECT_EQ(m().ruleBook().rules()[2].name, "second");
    QMessageBox* alert = window->importAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(standsOver(alert, window.get()));
    EXPECT_EQ(
        alert->text().toStdString(),
        "Added 1 rule from two.pelmorarules. It starts in Log Only, so it only writes what it would do to "
        "Activity.");
    // Plain text keeps a file name from being read as rich text.
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);

    // Dismissing the alert must clear the model's message and make the window drop its alert.
    ASSERT_TRUE(press(alert, "OK"));
    drainEvents();
    EXPECT_EQ(m().ruleBook().importMessage(), std::nullopt);
    EXPECT_EQ(window->importAlert(), nullptr);
}

TEST_F(MainWindowTest, CancellingTheImporterImportsNothing) {
    m().ruleBook().setRules({});
    auto one = rulesFile("one.pelmorarules", {commandRule("first")});
    m().ruleBook().setImporting(true);
    drainEvents();
    ASSERT_TRUE(chooser->asking());
    // An empty answer counts as cancelling: importing is cleared, and no rule and no message are
    // added.
    chooser->answer({});
    drainEvents();
    EXPECT_FALSE(m().ruleBook().importing());
    EXPECT_TRUE(m().ruleBook().rules().empty());
    EXPECT_EQ(m().ruleBook().importMessage(), std::nullopt);
    EXPECT_EQ(window->importAlert(), nullptr);
}

TEST_F(MainWindowTest, AMessageLeftWhileTheWindowWasClosedShowsWhenItOpens) {
    // The message is left in the model before this second window exists; showing the window must
    // be enough to bring it up, over that window.
    m().ruleBook().setImportMessage("Every rule in a.pelmorarules is already in Pelmora.");
    MainWindow later(m(), new ScriptedFileChooser);
    later.show();
    drainEvents();
    ASSERT_NE(later.importAlert(), nullptr);
    EXPECT_TRUE(standsOver(later.importAlert(), &later));
    EXPECT_EQ(later.importAlert()->text(), "Every rule in a.pelmorarules is already in Pelmora.");
}

TEST_F(MainWindowTest, TheImportAlertStaysCentredOnTheWindowWhereverItIsPlaced) {
    m().ruleBook().setImportMessage("Imported 2 rules.");
    MainWindow later(m(), new ScriptedFileChooser);
    later.show();
    drainEvents();
    QMessageBox* alert = later.importAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(spinUntil([&] { return alert->isVisible(); }));
    // Placed by the window manager only after the alert went up.
    for (QPoint place : {QPoint(300, 200), QPoint(40, 60)}) {
        later.move(place);
        ASSERT_TRUE(spinUntil([&] { return later.frameGeometry().topLeft() == place; }));
        drainEvents();
        QPoint offset = alert->frameGeometry().center() - later.frameGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 2) << place.x() << "," << place.y();
    }
}

TEST_F(MainWindowTest, ExportProposesTheNameAndWritesTheRules) {
    auto rules = named({"Node / Vite"});
    m().ruleBook().setExporting(rules);
    drainEvents();
    ASSERT_TRUE(chooser->asking());
    const FileQuestion& asked = chooser->questions.back();
    EXPECT_EQ(asked.kind, FileQuestion::Kind::save);
    EXPECT_EQ(asked.title, "Export Rules");
    // "Node / Vite" has its slash turned into a dash and the suffix appended.
    EXPECT_EQ(asked.name, "Node - Vite.pelmorarules");
    EXPECT_EQ(asked.suffix, "pelmorarules");
    EXPECT_EQ(chooser->over, window.get());

    chooser->answer({h.home / "mine.pelmorarules"});
    drainEvents();
    // exporting is cleared as soon as the answer arrives, before the file has been written.
    EXPECT_EQ(m().ruleBook().exporting(), std::nullopt);
    // Written apart from the window, in place at once when it is.
    ASSERT_TRUE(spinUntil([&] { return fs::exists(h.home / "mine.pelmorarules"); }));
    EXPECT_EQ(RuleFile::decode(readFile(h.home / "mine.pelmorarules")), rules);
}

// Qt's dialog, as the helper process shows it for a question: the importer takes several rules files,
// the exporter proposes the name and gives a name typed without an extension the rules files' own.
TEST_F(MainWindowTest, QtsDialogAsksWhatTheQuestionSays) {
    auto one = rulesFile("one.pelmorarules", {commandRule("first")});
    auto two = rulesFile("two.pelmorarules", {commandRule("second")});
    // Uses the real QFileDialog that the question builds, so the mode and filter checks apply to
    // the dialog the user would see.
    QFileDialog* importer = RulesFiles::importing().dialog(window.get());
    importer->open();
    EXPECT_EQ(importer->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(importer->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(importer->nameFilters(), QStringList{"Pelmora Rules (*.pelmorarules)"});
    QStringList imported;
    QObject::connect(importer, &QFileDialog::filesSelected,
                     [&](const QStringList& files) { imported = files; });
    choose(importer, {one, two});
    EXPECT_EQ(imported,
              (QStringList{QString::fromStdString(one.string()), QString::fromStdString(two.string())}));

    QFileDialog* exporter = RulesFiles::exporting(named({"Node / Vite"})).dialog(window.get());
    exporter->open();
    EXPECT_EQ(exporter->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(typedName(exporter), "Node - Vite.pelmorarules");
    exporter->setDirectory(QString::fromStdString(h.home.str()));
    QStringList exported;
    QObject::connect(exporter, &QFileDialog::filesSelected,
                     [&](const QStringList& files) { exported = files; });
    // Types a bare name into the dialog's file-name field; accepting it must give the path with
    // the rules suffix added.
    exporter->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("mine");
    static_cast<QDialog*>(exporter)->accept();
    EXPECT_EQ(exported, QStringList{QString::fromStdString((h.home / "mine.pelmorarules").string())});
}

// A folder the user exports to that stops answering, as a network folder may: the window answers
// meanwhile, and the rules are written once the folder does.
TEST_F(MainWindowTest, AnExportToAFolderThatHangsHoldsUpNothing) {
    auto folder = h.home.mkdir("Network");
    auto rules = named({"a"});
    FolderHold hold(folder);
    // Without a working FolderHold on this machine the hang cannot be staged, so the test is
    // skipped.
    if (!hold.available())
        GTEST_SKIP() << hold.why();
    m().ruleBook().setExporting(rules);
    drainEvents();
    chooser->answer({folder / "a.pelmorarules"});
    // Once a write is held in the folder, exporting must already be cleared and a key must still
    // move the sidebar, showing the event loop is not stuck on the write.
    ASSERT_TRUE(spinUntil([&] { return hold.held() > 0; }));
    EXPECT_EQ(m().ruleBook().exporting(), std::nullopt);
    AppSection before = m().navigation().section();
    window->sidebar()->setFocus();
    QTest::keyClick(window->sidebar(), Qt::Key_Down);
    EXPECT_NE(m().navigation().section(), before) << "the window answers";

    // After release the held write finishes, and the file must decode to the exported rules.
    hold.release();
    EXPECT_TRUE(spinUntil([&] {
        return fs::exists(folder / "a.pelmorarules") &&
               RuleFile::decode(readFile(folder / "a.pelmorarules")) == rules;
    }));
}

TEST_F(MainWindowTest, CancellingTheExporterWritesNothing) {
    m().ruleBook().setExporting(named({"a", "b"}));
    drainEvents();
    ASSERT_TRUE(chooser->asking());
    // Two rules get the default name plus the suffix.
    EXPECT_EQ(chooser->questions.back().name, "Pelmora Rules.pelmorarules");
    chooser->answer({});
    drainEvents();
    EXPECT_EQ(m().ruleBook().exporting(), std::nullopt);
    // Walks the whole harness home so that a stray export in any subfolder would be caught.
    for (const auto& entry : fs::recursive_directory_iterator(h.home.path()))
        EXPECT_NE(entry.path().extension(), ".pelmorarules") << entry.path();
}

// One file dialog at a time: an export asked for while the importer is open waits for it; a dialog the
// model no longer asks for is closed; one that could not be shown says so, and nothing waits on it.
TEST_F(MainWindowTest, FileDialogsComeOneAtATimeAndOneThatCannotOpenSaysSo) {
    // Both requests are made before events run; only the import question may be asked, and the
    // export question appears only after the import is answered.
    m().ruleBook().setImporting(true);
    m().ruleBook().setExporting(named({"a"}));
    drainEvents();
    ASSERT_EQ(chooser->questions.size(), 1u);
    EXPECT_EQ(chooser->questions.back().title, "Import Rules");
    chooser->answer({});
    drainEvents();
    EXPECT_FALSE(m().ruleBook().importing());
    ASSERT_EQ(chooser->questions.size(), 2u);
    EXPECT_EQ(chooser->questions.back().title, "Export Rules");

    // Withdrawing the export in the model must close the open question, counted once by the
    // chooser.
    m().ruleBook().setExporting(std::nullopt);
    drainEvents();
    EXPECT_EQ(chooser->withdrawn, 1);
    EXPECT_FALSE(chooser->asking());

    m().ruleBook().setImporting(true);
    drainEvents();
    // A chooser failure clears importing and raises a warning that carries the failure text after
    // a fixed prefix.
    chooser->fail("The file dialog could not be started: No such file or directory");
    drainEvents();
    EXPECT_FALSE(m().ruleBook().importing());
    QMessageBox* warning = nullptr;
    for (auto* box : window->findChildren<QMessageBox*>())
        if (box->isVisible())
            warning = box;
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text(),
              "Could not open the file dialog: The file dialog could not be started: No such "
              "file or directory");
    EXPECT_TRUE(standsOver(warning, window.get()));
}

TEST_F(MainWindowTest, AnExportThatCouldNotBeWrittenSaysSo) {
    // The folder went away while the dialog was open.
    auto gone = h.home / "gone";
    m().ruleBook().setExporting(named({"a"}));
    drainEvents();
    chooser->answer({gone / "a.pelmorarules"});
    drainEvents();
    EXPECT_EQ(m().ruleBook().exporting(), std::nullopt);
    QMessageBox* warning = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        for (auto* box : window->findChildren<QMessageBox*>())
            if (box->isVisible())
                warning = box;
        return warning != nullptr;
    }));
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(standsOver(warning, window.get()));
    EXPECT_TRUE(warning->text().startsWith("Could not export the rules: ")) << warning->text().toStdString();
}

// A message that only informs blocks nothing: a compositor may show it on the workspace the user is on
// while the window is on another, and the window must not wait for an answer nobody sees. It still
// stands over its window.
TEST_F(MainWindowTest, MessagesThatOnlyInformLeaveTheWindowUsable) {
    struct Case {
        const char* name;
        std::function<void()> raise;
    };
    // One case raises the import message directly; the other makes an export to a missing folder
    // fail, which brings up a warning.
    const Case cases[] = {
        {"the import message", [&] { m().ruleBook().setImportMessage("Imported 2 rules."); }},
        {"a failed export",
         [&] {
             m().ruleBook().setExporting(named({"a"}));
             drainEvents();
             chooser->answer({h.home / "gone" / "a.pelmorarules"});
         }},
    };
    for (const Case& c : cases) {
        // The window is made active and the sidebar focused first, so the key sent afterwards has
        // somewhere to go if no message blocks it.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get())) << c.name;
        window->sidebar()->setFocus();
        c.raise();
        QMessageBox* message = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            for (auto* box : window->findChildren<QMessageBox*>())
                if (box->isVisible())
                    message = box;
            return message != nullptr;
        })) << c.name;
        EXPECT_TRUE(standsOver(message, window.get())) << c.name;
        // A key typed into the window reaches it: the sidebar moves on to the next section.
        AppSection before = m().navigation().section();
        // The key goes to the window's own QWindow; if the message blocked the window, the section
        // would not change.
        QTest::keyClick(window->windowHandle(), Qt::Key_Down);
        EXPECT_NE(m().navigation().section(), before) << c.name;
        // Closing this message keeps it from being found as the visible box in the next case.
        message->close();
        drainEvents();
    }
}

TEST_F(MainWindowTest, ExportRulesNeedsARuleAndTakesThemAll) {
    // With no rules the action stays disabled.
    m().ruleBook().setRules({});
    EXPECT_FALSE(window->exportAction()->isEnabled());
    std::vector<Rule> rules{commandRule("a"), commandRule("b", false)};
    m().ruleBook().setRules(rules);
    EXPECT_TRUE(window->exportAction()->isEnabled());
    // Triggering must hand every rule to exporting in order, including the one built with false.
    window->exportAction()->trigger();
    EXPECT_EQ(m().ruleBook().exporting(), rules);
}

} // namespace
} // namespace pelmora
