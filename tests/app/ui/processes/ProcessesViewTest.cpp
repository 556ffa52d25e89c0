/*
 * Tests ProcessesView and its parts over a fake world, a demo world and, in the last test, real
 * child processes. The ProcessesOnFakes fixture adds a builder, two workers and a server, and
 * open() builds a shown view from the model's process lines, control, history, rule book, desktop,
 * navigation and settings. Helpers read ids, select rows and flatten menus, and each test then
 * ticks the world or acts on the view and checks what the model and widgets show. The tests cover
 * grouping, sorting, search, expansion, selection and scroll kept across ticks, row menus,
 * protected processes, priority lowering and its refusal, the inspectors, plain text, name
 * cutting, the fact list, the strip and a confirmed force quit.
 */
#include "app/ui/processes/ProcessesView.h"
#include "app/model/text/Format.h"
#include "app/support/Child.h"
#include "app/ui/DialogCheck.h"
#include "app/ui/DrawnText.h"
#include "app/ui/Ink.h"
#include "app/ui/LayoutCheck.h"
#include "app/ui/UiWorld.h"
#include "app/ui/blocks/CpuSummary.h"
#include "app/ui/blocks/FigureGrid.h"
#include "app/ui/blocks/MemorySummary.h"
#include "app/ui/blocks/PressureLabel.h"
#include "app/ui/common/EmptyState.h"
#include "app/ui/processes/FactList.h"
#include "app/ui/processes/InspectorView.h"
#include "app/ui/processes/ProcessRows.h"
#include "app/ui/processes/ProcessTableModel.h"
#include "app/ui/processes/SelectionInspector.h"
#include "app/ui/processes/SystemStrip.h"
#include "app/ui/shell/MainWindow.h"
#include "app/ui/shell/SectionViews.h"
#include "app/ui/shell/Sidebar.h"
#include "core/platform/linux/LinuxMachine.h"
#include "core/platform/linux/LinuxProcessSignals.h"
#include "core/platform/linux/LinuxProcesses.h"
#include "core/store/LoweredFile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include <csignal>
#include <memory>

namespace pelmora {
namespace {

using testing::GiB;
using testing::MiB;
using Column = ProcessRows::Column;

int column(Column c) {
    // Turns a ProcessRows column into the model's column number.
    return static_cast<int>(c);
}

std::vector<std::string> menuTexts(QMenu* menu) {
    // Flattens a menu into its texts, with "-" for each separator, so the whole menu compares as
    // one list.
    std::vector<std::string> out;
    for (QAction* action : menu->actions())
        out.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return out;
}

QAction* menuAction(QMenu* menu, const QString& text) {
    // The first action whose text matches exactly, or nullptr when none does.
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

class ProcessesOnFakes : public ::testing::Test {
protected:
    ProcessesOnFakes() {
        // The two workers share a command, so grouping by app folds them into cmd:worker with 300
        // + 200 = 500 MiB, below the server's 600 and the builder's 900.
        world.add(401, "builder", 900 * MiB);
        world.add(402, "worker", 300 * MiB);
        world.add(403, "worker", 200 * MiB);
        world.add(404, "server", 600 * MiB);
        (*world.processes)[404].cwd = "/home/me/src/site";
        (*world.processes)[404].args = {"node", "/home/me/src/site/server.js"};
    }

    std::unique_ptr<ProcessesView> open() {
        // Built from the model's parts, as a section view is, and shown at a fixed size so layout
        // and painting happen.
        auto view = std::make_unique<ProcessesView>(
            world.model().processLines(), world.model().processControl(), world.model().machineHistory(),
            world.model().ruleBook(), world.model().desktop(), world.model().navigation(),
            world.model().settings());
        view->resize(1200, 700);
        view->show();
        return view;
    }

    QModelIndex rowOf(const ProcessesView& view, const std::string& id) {
        // The first index the table model reports for the id; an invalid index when the line is
        // not in the table.
        auto found = view.tableModel()->indexes({id});
        return found.isEmpty() ? QModelIndex() : found.front();
    }

    std::vector<std::string> topIds(const ProcessesView& view) {
        // Ids of the top-level lines in the order the view holds them.
        std::vector<std::string> out;
        for (const auto& line : view.lines())
            out.push_back(line.id);
        return out;
    }

    void select(ProcessesView& view, const std::vector<std::string>& ids) {
        QItemSelection selection;
        for (const auto& id : ids) {
            QModelIndex index = rowOf(view, id);
            // Each row is selected from its first column through the PID column, and
            // ClearAndSelect replaces any earlier selection.
            selection.select(index, index.siblingAtColumn(column(Column::pid)));
        }
        view.table()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }

    testing::UiWorld world;
};

TEST_F(ProcessesOnFakes, FirstLookGroupedByAppLargestFirst) {
    ASSERT_TRUE(world.start());
    auto view = open();
    EXPECT_EQ(view->grouping(), Grouping::apps);
    EXPECT_EQ(view->groupPicker()->currentText(), "By App");
    EXPECT_EQ(view->searchField()->placeholderText(), "Name, command, project or PID");
    EXPECT_TRUE(view->inspectorButton()->isChecked());
    // Largest first: builder 900 MiB, server 600 MiB, then the workers' group at 500 MiB.
    EXPECT_EQ(topIds(*view), (std::vector<std::string>{"pid:401", "pid:404", "cmd:worker"}));
    const Line& workers = view->lines().back();
    ASSERT_TRUE(workers.children);
    // Inside the group the 300 MiB worker comes before the 200 MiB one.
    EXPECT_EQ(workers.children->front().id, "pid:402");
    EXPECT_EQ(view->paneContent(), view->placeholder());
    EXPECT_EQ(view->table()->header()->sortIndicatorSection(), column(Column::memory));
    EXPECT_EQ(rowOf(*view, "pid:404").siblingAtColumn(column(Column::pid)).data().toString(), "404");
}

// "Group" stands with the picker it names, clearly apart from the search field before it, and touches
// neither.
TEST_F(ProcessesOnFakes, TheGroupLabelStandsWithItsPicker) {
    ASSERT_TRUE(world.start());
    auto view = open();
    QLabel* label = nullptr;
    for (auto* each : view->findChildren<QLabel*>())
        if (each->text() == "Group" && each->isVisible())
            label = each;
    ASSERT_NE(label, nullptr);
    QImage picture = testing::pictureOf(*view);
    // Bounds of the label's painted pixels, so gaps are measured from the text itself rather than
    // the label's box.
    QRect text = testing::inkIn(picture, label->geometry());
    ASSERT_FALSE(text.isNull());
    // Gap from the search field's right edge to the text, and from the text to the picker: at
    // least 12 px and 4 px, the first at least twice the second.
    int afterSearch = text.left() - view->searchField()->geometry().right();
    int beforePicker = view->groupPicker()->geometry().left() - text.right();
    EXPECT_GE(beforePicker, 4);
    EXPECT_GE(afterSearch, 12);
    EXPECT_GE(afterSearch, 2 * beforePicker);
}

TEST_F(ProcessesOnFakes, SortsThroughTheLinesAndNotByPid) {
    ASSERT_TRUE(world.start());
    auto view = open();
    // By name ascending: builder, server, worker.
    view->table()->sortByColumn(column(Column::name), Qt::AscendingOrder);
    EXPECT_EQ(topIds(*view), (std::vector<std::string>{"pid:401", "pid:404", "cmd:worker"}));
    view->table()->sortByColumn(column(Column::name), Qt::DescendingOrder);
    EXPECT_EQ(topIds(*view), (std::vector<std::string>{"cmd:worker", "pid:404", "pid:401"}));
    // Asking for the PID column leaves both the order and the indicator on Name.
    view->table()->sortByColumn(column(Column::pid), Qt::AscendingOrder);
    EXPECT_EQ(topIds(*view), (std::vector<std::string>{"cmd:worker", "pid:404", "pid:401"}));
    EXPECT_EQ(view->table()->header()->sortIndicatorSection(), column(Column::name));
}

TEST_F(ProcessesOnFakes, ExpansionSelectionScrollAndTypingSurviveTicks) {
    // Eighty small fillers, each a few bytes apart, make the table long enough to scroll.
    for (int i = 0; i < 80; ++i)
        world.add(500 + i, "filler" + std::to_string(i), MiB + static_cast<std::uint64_t>(i));
    ASSERT_TRUE(world.start());
    auto view = open();
    QTreeView* table = view->table();
    table->expand(rowOf(*view, "cmd:worker"));
    select(*view, {"pid:403"});
    table->setCurrentIndex(rowOf(*view, "pid:403"));
    // The table's selection is mirrored into the model's selected lines.
    EXPECT_EQ(world.model().processLines().selectedLines(), (std::set<std::string>{"pid:403"}));
    EXPECT_EQ(view->paneContent(), view->inspector());
    table->verticalScrollBar()->setValue(20);
    QSignalSpy resets(view->tableModel(), &QAbstractItemModel::modelReset);

    (*world.processes)[401].status.footprint = 10 * MiB;
    (*world.processes)[403].status.footprint = 700 * MiB;
    // One filler goes and a newcomer arrives, while pid:403 grows to 700 MiB and pid:401 shrinks
    // to 10 MiB, so rows are removed, inserted and reordered in one tick.
    world.processes->remove(520);
    world.add(600, "newcomer", 2 * MiB);
    ASSERT_TRUE(world.tick());

    // No reset, and the expansion, the single selected row, the current row, the scroll position
    // and the inspector's memory figure all follow pid:403.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_TRUE(table->isExpanded(rowOf(*view, "cmd:worker")));
    EXPECT_TRUE(table->selectionModel()->isRowSelected(rowOf(*view, "pid:403").row(),
                                                       rowOf(*view, "pid:403").parent()));
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(table->currentIndex().data(ProcessTableModel::idRole).toString(), "pid:403");
    EXPECT_EQ(table->verticalScrollBar()->value(), 20);
    EXPECT_EQ(view->inspector()->facts()->value("Memory")->text().toStdString(), Format::bytes(700 * MiB));
    EXPECT_EQ(world.model().processLines().selectedLines(), (std::set<std::string>{"pid:403"}));
}

// The table looks through every range of the selection for each cell it paints, so a reorder must not
// leave one range per row.
TEST_F(ProcessesOnFakes, AReorderedSelectionStaysOneRangePerRunOfRows) {
    std::set<std::string> children;
    for (int i = 0; i < 12; ++i) {
        // Pids 500–505 form cmd:alpha and 506–511 cmd:beta, at 10 + i MiB each.
        world.add(500 + i, i < 6 ? "alpha" : "beta", static_cast<std::uint64_t>(10 + i) * MiB);
        children.insert("pid:" + std::to_string(500 + i));
    }
    for (int i = 0; i < 60; ++i)
        world.add(600 + i, "filler" + std::to_string(i), MiB);
    ASSERT_TRUE(world.start());
    auto view = open();
    QTreeView* table = view->table();
    table->expand(rowOf(*view, "cmd:alpha"));
    table->expand(rowOf(*view, "cmd:beta"));
    select(*view, {children.begin(), children.end()});
    // The current row is set without touching the selection.
    table->selectionModel()->setCurrentIndex(rowOf(*view, "pid:503"), QItemSelectionModel::NoUpdate);
    table->verticalScrollBar()->setValue(2);

    // Each group's processes change places.
    for (int i = 0; i < 12; ++i)
        (*world.processes)[500 + i].status.footprint = static_cast<std::uint64_t>(10 + i * 5 % 12) * MiB;
    // New sizes are 10 + (5i mod 12) MiB; alpha becomes 10, 15, 20, 13, 18, 11 MiB, so pid:502 at
    // 20 MiB leads its group.
    ASSERT_TRUE(world.tick());

    EXPECT_EQ(rowOf(*view, "pid:502").row(), 0);
    EXPECT_EQ(world.model().processLines().selectedLines(), children);
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 12);
    // Every child of both open groups is selected and each group's rows are contiguous, so the
    // selection merges into exactly two ranges.
    EXPECT_EQ(table->selectionModel()->selection().size(), 2);
    EXPECT_EQ(table->currentIndex().data(ProcessTableModel::idRole).toString(), "pid:503");
    EXPECT_EQ(table->verticalScrollBar()->value(), 2);
    EXPECT_EQ(view->selectionInspector()->header()->text(), "12 selected");
}

TEST_F(ProcessesOnFakes, ASelectionHiddenByTheSearchComesBack) {
    ASSERT_TRUE(world.start());
    auto view = open();
    select(*view, {"pid:404"});
    EXPECT_EQ(view->paneContent(), view->inspector());

    // Typing "work" leaves only the workers' group; the server stays selected in the model but the
    // pane falls back to the placeholder.
    QTest::keyClicks(view->searchField(), "work");
    EXPECT_EQ(topIds(*view), (std::vector<std::string>{"cmd:worker"}));
    EXPECT_EQ(world.model().processLines().selectedLines(), (std::set<std::string>{"pid:404"}));
    EXPECT_EQ(view->paneContent(), view->placeholder());
    // A tick keeps both the typed text and the hidden selection.
    ASSERT_TRUE(world.tick());
    EXPECT_EQ(view->searchField()->text(), "work");
    EXPECT_EQ(world.model().processLines().selectedLines(), (std::set<std::string>{"pid:404"}));

    // Clearing the search brings the server back, and with it its selected row and its inspector.
    view->searchField()->clear();
    EXPECT_EQ(view->paneContent(), view->inspector());
    EXPECT_EQ(view->inspector()->line().id, "pid:404");
    QModelIndex server = rowOf(*view, "pid:404");
    EXPECT_TRUE(view->table()->selectionModel()->isRowSelected(server.row(), server.parent()));
}

// Ctrl+F reaches the search from anywhere in the window: from the sidebar, where the focus starts and whose
// type-ahead would otherwise switch sections, from another section, and from the table, whose type-ahead
// would take the letters too. Esc there clears the search.
TEST_F(ProcessesOnFakes, CtrlFFindsFromAnywhereInTheWindowAndEscClearsTheSearch) {
    ASSERT_TRUE(world.start());
    // Starting on the Rules section proves Ctrl+F also switches section.
    world.model().navigation().setSection(AppSection::rules);
    MainWindow main(world.model());
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QWindow* window = main.windowHandle();
    auto type = [&](const char* text) {
        // Keys go to the window, so they reach whichever widget holds the focus.
        for (const char* c = text; *c; ++c)
            QTest::keyClick(window, *c);
    };
    main.sidebar()->setFocus(Qt::ActiveWindowFocusReason);

    // From the sidebar, Ctrl+F must switch to Processes and focus the search, with the typed
    // letters landing there and not in the sidebar.
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    auto* view = qobject_cast<ProcessesView*>(main.page());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(world.model().navigation().section(), AppSection::processes);
    EXPECT_TRUE(view->searchField()->hasFocus());
    type("work");
    EXPECT_EQ(world.model().navigation().section(), AppSection::processes);
    EXPECT_EQ(view->searchField()->text(), "work");
    EXPECT_EQ(topIds(*view), (std::vector<std::string>{"cmd:worker"}));
    // Again from the table: what was typed is chosen whole, to be typed over.
    view->table()->setFocus();
    view->table()->setCurrentIndex(rowOf(*view, "cmd:worker"));
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    // The earlier "work" is selected whole, so typing replaces it and only the server remains.
    type("serv");
    EXPECT_EQ(view->searchField()->text(), "serv");
    EXPECT_EQ(topIds(*view), (std::vector<std::string>{"pid:404"}));

    // Esc empties the search, restores all top lines and keeps the focus in the field.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(view->searchField()->text(), "");
    EXPECT_EQ(topIds(*view), (std::vector<std::string>{"pid:401", "pid:404", "cmd:worker"}));
    EXPECT_TRUE(view->searchField()->hasFocus());
    // And from the sidebar while Processes is shown.
    main.sidebar()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    type("build");
    EXPECT_EQ(view->searchField()->text(), "build");
    EXPECT_EQ(world.model().navigation().section(), AppSection::processes);
}

TEST_F(ProcessesOnFakes, TheGroupingIsKept) {
    ASSERT_TRUE(world.start());
    {
        auto view = open();
        // Picker index 2 is All Processes: nothing is grouped, so each of the four processes is
        // its own top line.
        view->groupPicker()->setCurrentIndex(2);
        EXPECT_EQ(view->grouping(), Grouping::all);
        EXPECT_EQ(topIds(*view).size(), 4u);
    }
    // The choice is stored as "all" once the first view is gone, and a new view opens with it.
    EXPECT_EQ(world.h.storedDefaults().get(setting::grouping), "all");
    auto again = open();
    EXPECT_EQ(again->grouping(), Grouping::all);
    EXPECT_EQ(again->groupPicker()->currentText(), "All Processes");
}

TEST_F(ProcessesOnFakes, HiddenItWaitsForTheNextShowing) {
    ASSERT_TRUE(world.start());
    auto view = open();
    view->hide();
    // A 4 GiB newcomer arrives while the view is hidden; the lines stay as they were until it is
    // shown again.
    world.add(405, "latecomer", 4 * GiB);
    ASSERT_TRUE(world.tick());
    EXPECT_EQ(topIds(*view).front(), "pid:401");
    view->show();
    EXPECT_EQ(topIds(*view).front(), "pid:405");
}

TEST_F(ProcessesOnFakes, RowMenusForEachKindOfLine) {
    ASSERT_TRUE(world.start());
    auto view = open();
    // An id with no line gives an empty menu.
    std::unique_ptr<QMenu> none(view->menuFor({"pid:9999"}));
    EXPECT_TRUE(none->isEmpty());
    std::unique_ptr<QMenu> group(view->menuFor({"cmd:worker"}));
    // A group offers to terminate its two processes, and a menu for two lines offers only force
    // quit.
    EXPECT_EQ(menuTexts(group.get()),
              (std::vector<std::string>{"Terminate 2 Processes", "-", "Force Quit\u2026"}));
    std::unique_ptr<QMenu> two(view->menuFor({"cmd:worker", "pid:401"}));
    EXPECT_EQ(menuTexts(two.get()), (std::vector<std::string>{"Force Quit 2 Items\u2026"}));
    std::unique_ptr<QMenu> server(view->menuFor({"pid:404"}));
    EXPECT_EQ(
        menuTexts(server.get()),
        (std::vector<std::string>{"Terminate", "-", "Copy Command", "Show Working Folder in File Manager",
                                  "-", "Add Rule for server\u2026", "-", "Force Quit\u2026"}));

    // The command is the process's arguments joined by spaces.
    menuAction(server.get(), "Copy Command")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "node /home/me/src/site/server.js");
    menuAction(server.get(), "Show Working Folder in File Manager")->trigger();
    EXPECT_EQ(world.h.fileManager->shown, (std::vector<std::filesystem::path>{"/home/me/src/site"}));
    // A new rule, named for the process and disabled, is added, and navigation opens Rules with it
    // selected.
    menuAction(server.get(), "Add Rule for server\u2026")->trigger();
    ASSERT_FALSE(world.model().ruleBook().rules().empty());
    const Rule& rule = world.model().ruleBook().rules().back();
    EXPECT_EQ(rule.name, "Stop idle server");
    EXPECT_FALSE(rule.enabled);
    EXPECT_EQ(world.model().navigation().section(), AppSection::rules);
    EXPECT_EQ(world.model().ruleBook().selectedRule(), rule.id);
}

// Pelmora's own row, a system daemon's, the session shell's, another user's and another session's offer
// nothing that acts and say why; a group of them with others acts on the others only.
TEST_F(ProcessesOnFakes, ProtectedRowsOfferNothingThatActs) {
    // Uses the test's own pid, so the process the code finds to be Pelmora itself is a real one.
    const std::int32_t self = ::getpid();
    world.add(self, "pelmora", 100 * MiB);
    // A user-owned process run from /usr/libexec, started ten minutes before now.
    testing::addUserProcess(*world.processes, world.h.clock->now() - 600, 406, "at-spi2-registryd", 5 * MiB,
                            "/usr/libexec/at-spi2-registryd");
    world.add(407, "bash", 4 * MiB);
    world.add(408, "theirs", 4 * MiB);
    (*world.processes)[408].status.uid = ::getuid() + 1;
    world.add(409, "openbox", 4 * MiB);
    (*world.processes)[409].placement.session.x11Display = ":9";
    // pid:407 anchors the session, the session's own display is ":0", and ":9" belongs to another
    // session, which pid:409 runs on.
    world.h.session->setAnchors({407});
    world.h.session->setOwn({":0", "", ""});
    world.h.session->setOtherDisplays({{":9", 410}});
    ASSERT_TRUE(world.start());
    auto view = open();
    const std::string dots = "\u2026";
    struct Case {
        std::string id;
        std::vector<std::string> items;
    };
    // Each protected line's menu ends with a reason, and that item must be disabled.
    for (const auto& c : std::vector<Case>{
             {"pid:" + std::to_string(self), {"Copy Command", "-", "Left alone: it is Pelmora itself"}},
             {"pid:406", {"Copy Command", "-", "Left alone: it is part of the system"}},
             {"pid:407",
              {"Copy Command", "Add Rule for bash" + dots, "-",
               "Left alone: the desktop session depends on it"}},
             {"pid:408",
              {"Copy Command", "Add Rule for theirs" + dots, "-", "Left alone: it belongs to another user"}},
             {"pid:409",
              {"Copy Command", "Add Rule for openbox" + dots, "-",
               "Left alone: it belongs to another session"}},
         }) {
        SCOPED_TRACE(c.id);
        std::unique_ptr<QMenu> menu(view->menuFor({c.id}));
        EXPECT_EQ(menuTexts(menu.get()), c.items);
        EXPECT_FALSE(menuAction(menu.get(), QString::fromStdString(c.items.back()))->isEnabled());

        select(*view, {c.id});
        InspectorView* inspector = view->inspector();
        ASSERT_EQ(view->paneContent(), inspector);
        // The inspector shows none of its action buttons, only the same reason in its left-alone
        // label.
        for (QPushButton* button : {inspector->terminateButton(), inspector->forceQuitButton(),
                                    inspector->priorityButton(), inspector->quitButton()})
            EXPECT_FALSE(button->isVisibleTo(inspector)) << button->text().toStdString();
        EXPECT_TRUE(inspector->leftAloneLabel()->isVisibleTo(inspector));
        EXPECT_EQ(inspector->leftAloneLabel()->text().toStdString(), c.items.back());
    }

    // Two protected lines together give a single item.
    std::unique_ptr<QMenu> two(view->menuFor({"pid:406", "pid:407"}));
    EXPECT_EQ(menuTexts(two.get()).size(), 1u);
    // Mixed with Pelmora itself, the builder is still offered a force quit.
    std::unique_ptr<QMenu> mixed(view->menuFor({"pid:401", "pid:" + std::to_string(self)}));
    EXPECT_EQ(menuTexts(mixed.get()), (std::vector<std::string>{"Force Quit" + dots}));

    // Even asked directly, the model signals none of them.
    world.h.fakeSignals->table = world.processes;
    // Asked directly to terminate all of them plus pid 1 and the server, the control sends exactly
    // one signal, to pid 404.
    world.model().processControl().terminate(std::vector<std::int32_t>{self, 406, 407, 408, 409, 1, 404},
                                             true);
    ASSERT_TRUE(world.h.workDone());
    ASSERT_EQ(world.h.fakeSignals->asked.size(), 1u);
    EXPECT_EQ(world.h.fakeSignals->asked.front().target.pid, 404);
    // Lowering the priority of protected processes reports false.
    EXPECT_EQ(testing::awaited(world.model().processControl().lowerPriority({self, 406, 407, 408, 409})),
              false);
}

TEST_F(ProcessesOnFakes, AppLinesOfferTheAppActions) {
    // The editor's executable maps to a desktop file and that file to an app record, so the three
    // editor processes combine into one line keyed by the desktop file's path.
    world.h.apps->bundles["/home/me/bin/editor"] = "/apps/org.test.Editor.desktop";
    world.h.apps->apps["/apps/org.test.Editor.desktop"] = {"org.test.Editor", "Editor", ""};
    for (int pid : {701, 702, 703})
        world.add(pid, "editor", 100 * MiB);
    ASSERT_TRUE(world.start());
    auto view = open();
    std::unique_ptr<QMenu> app(view->menuFor({"/apps/org.test.Editor.desktop"}));
    EXPECT_EQ(menuTexts(app.get()),
              (std::vector<std::string>{"Quit Editor", "Relaunch Editor", "-", "Add Rule for Editor\u2026",
                                        "-", "Force Quit\u2026"}));
    select(*view, {"/apps/org.test.Editor.desktop"});
    InspectorView* inspector = view->inspector();
    ASSERT_EQ(view->paneContent(), inspector);
    // An app line offers Quit but no Terminate or priority button, hides the process section and
    // counts its three processes.
    EXPECT_TRUE(inspector->quitButton()->isVisibleTo(inspector));
    EXPECT_FALSE(inspector->terminateButton()->isVisibleTo(inspector));
    EXPECT_FALSE(inspector->priorityButton()->isVisibleTo(inspector));
    EXPECT_FALSE(inspector->processSection()->isVisibleTo(inspector));
    EXPECT_EQ(inspector->facts()->value("Processes")->text(), "3");
}

// A restore the system refuses leaves the button as it is, since the process is still lowered, and says
// why and how to allow it, in the inspector and once in a notification.
TEST_F(ProcessesOnFakes, ARefusedRestoreSaysSoAndHowToAllowIt) {
    // One thread for the builder, so lowering and restoring its priority act on that thread.
    world.h.priority->threadsOf[401] = {401};
    ASSERT_TRUE(world.start());
    auto view = open();
    select(*view, {"pid:401"});
    InspectorView* inspector = view->inspector();
    ASSERT_EQ(view->paneContent(), inspector);
    QPushButton* button = inspector->priorityButton();
    EXPECT_EQ(button->text(), "Lower Priority");
    button->click();
    ASSERT_TRUE(world.h.workDone());
    // Once lowered, the button turns into a restore and no note is shown.
    EXPECT_EQ(button->text(), "Restore Priority");
    EXPECT_FALSE(inspector->priorityNote()->isVisibleTo(inspector));

    // From here on every restore is refused; two presses check that the state holds and that the
    // note fits completely in the inspector.
    world.h.priority->refusing.insert(401);
    for (int press = 0; press < 2; ++press) {
        button->click();
        ASSERT_TRUE(world.h.workDone());
        EXPECT_EQ(button->text(), "Restore Priority");
        QLabel* note = inspector->priorityNote();
        ASSERT_TRUE(note->isVisibleTo(inspector));
        EXPECT_EQ(note->text().toStdString(),
                  "Still at background priority: Linux refused to raise its priority again. To allow it, add "
                  "the line \"* - nice 0\" to /etc/security/limits.conf and log in again.");
        EXPECT_TRUE(testing::spinUntil([&] {
            return note->width() > 0 && note->width() <= inspector->width() &&
                   note->heightForWidth(note->width()) <= note->height();
        })) << "the whole note shows";
    }
    // Two refusals still post one notification, naming the process and the file to edit.
    ASSERT_EQ(world.h.notifications->posted.size(), 1u) << "told once";
    EXPECT_EQ(world.h.notifications->posted[0].title, "Priority not restored");
    EXPECT_NE(world.h.notifications->posted[0].body.find("builder (401) still runs at background priority"),
              std::string::npos);
    EXPECT_NE(world.h.notifications->posted[0].body.find("/etc/security/limits.conf"), std::string::npos);

    // Once refusals stop, a restore succeeds and the button and note return to their first state.
    world.h.priority->refusing.clear();
    button->click();
    ASSERT_TRUE(world.h.workDone());
    EXPECT_EQ(button->text(), "Lower Priority");
    EXPECT_FALSE(inspector->priorityNote()->isVisibleTo(inspector));
}

// The run before lowered the builder and could not restore it when it quit. This run works out its start
// time a few milliseconds apart from the file's (the wall clock was read at another instant): it is the
// same process, still in the background, and the inspector says so instead of offering to lower it.
TEST_F(ProcessesOnFakes, AfterARestartWhoseRestoreWasRefusedTheInspectorSaysItIsStillInTheBackground) {
    Date start = (*world.processes)[401].status.startTime;
    ThreadPriority original;
    std::filesystem::create_directories(world.h.paths.store());
    // The saved start time is 4 ms off the process's own; save returns no error for a valid
    // record.
    ASSERT_FALSE(
        LoweredFile::save(world.h.paths.store(), {{401, Lowered{start + 0.004, start + 60, original}}}));
    world.h.priority->threadsOf[401] = {401};
    // Refusing the restore at startup leaves the builder lowered.
    world.h.priority->refusing.insert(401);
    ASSERT_TRUE(world.start());
    auto view = open();
    select(*view, {"pid:401"});
    InspectorView* inspector = view->inspector();
    ASSERT_EQ(view->paneContent(), inspector);
    // The inspector offers to restore and explains instead of offering to lower, and the control
    // still lists 401 as lowered.
    EXPECT_EQ(inspector->priorityButton()->text(), "Restore Priority");
    ASSERT_TRUE(inspector->priorityNote()->isVisibleTo(inspector));
    EXPECT_TRUE(inspector->priorityNote()->text().startsWith("Still at background priority"));
    EXPECT_TRUE(world.model().processControl().lowered().contains(401));
}

TEST_F(ProcessesOnFakes, SelectionInspectorCountsEachProcessOnce) {
    ASSERT_TRUE(world.start());
    auto view = open();
    view->table()->expand(rowOf(*view, "cmd:worker"));
    // The group and one of its own children are selected together.
    select(*view, {"cmd:worker", "pid:402"});
    SelectionInspector* selection = view->selectionInspector();
    ASSERT_EQ(view->paneContent(), selection);
    EXPECT_EQ(selection->header()->text(), "2 selected");
    // The child inside the selected group is counted once: 2 processes and 300 + 200 = 500 MiB,
    // not 3 and 800.
    EXPECT_EQ(selection->totals()->value("Processes")->text(), "2");
    EXPECT_EQ(selection->totals()->value("Memory")->text().toStdString(), Format::bytes(500 * MiB));
    EXPECT_EQ(selection->members()->count(), 2);
    EXPECT_EQ(selection->forceQuitButton()->text(), "Force Quit 2 Items\u2026");

    selection->forceQuitButton()->click();
    // Force quit asks first, in a window-modal box over the view.
    ASSERT_TRUE(view->confirmation());
    EXPECT_TRUE(testing::standsOver(view->confirmation(), view.get()));
    EXPECT_EQ(view->confirmation()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(view->confirmation()->informativeText(), "Unsaved work in any of them will be lost.");
    // Rejecting removes the box and keeps the selection.
    view->confirmation()->reject();
    EXPECT_FALSE(view->confirmation());
    EXPECT_EQ(world.model().processLines().selectedLines().size(), 2u)
        << "a dismissed confirmation keeps the selection";
}

TEST_F(ProcessesOnFakes, ManySelectedLinesListTheLargestThenCountTheRest) {
    // Fifteen more commands of one process each, the largest with the highest pid.
    std::vector<std::string> many;
    for (int i = 1; i <= 15; ++i) {
        // tool i uses 10·i MiB, so tool15 is the largest at 150 MiB.
        world.add(500 + i, "tool" + std::to_string(i), static_cast<std::uint64_t>(i) * 10 * MiB);
        many.push_back("pid:" + std::to_string(500 + i));
    }
    ASSERT_TRUE(world.start());
    auto view = open();
    SelectionInspector* selection = view->selectionInspector();
    auto labels = [&] { return selection->members()->findChildren<QLabel*>().size(); };
    select(*view, many);
    ASSERT_EQ(view->paneContent(), selection);
    EXPECT_EQ(selection->header()->text(), "15 selected");
    // Ten members are listed, largest first from tool15 to tool6, and the other five are counted
    // below them.
    ASSERT_EQ(selection->members()->count(), 10);
    EXPECT_EQ(selection->members()->label(0)->text(), "tool15");
    EXPECT_EQ(selection->members()->value(0)->text().toStdString(), Format::bytes(150 * MiB));
    EXPECT_EQ(selection->members()->label(9)->text(), "tool6");
    EXPECT_TRUE(selection->more()->isVisible());
    EXPECT_EQ(selection->more()->text(), "and 5 more");
    EXPECT_EQ(selection->totals()->value("Processes")->text(), "15");
    EXPECT_EQ(selection->forceQuitButton()->text(), "Force Quit 15 Items\u2026");
    EXPECT_EQ(selection->lines().size(), 15u) << "the button acts on every selected line";

    // Three lines keep three rows; one line lets go of all of them.
    select(*view, {many[0], many[1], many[2]});
    EXPECT_EQ(selection->members()->count(), 3);
    // Each member row has a name label and a value label, so three rows make six labels.
    EXPECT_EQ(labels(), 6);
    EXPECT_FALSE(selection->more()->isVisible());
    // A single line switches the pane to the process inspector and empties the members list.
    select(*view, {many[0]});
    EXPECT_EQ(view->paneContent(), view->inspector());
    EXPECT_EQ(labels(), 0);
    EXPECT_TRUE(selection->lines().empty());
}

TEST_F(ProcessesOnFakes, OutsideTextStaysPlain) {
    // A name holding markup characters must show as typed.
    world.add(405, "<b>x</b>&y", 2 * GiB);
    ASSERT_TRUE(world.start());
    auto view = open();
    select(*view, {"pid:405"});
    EXPECT_EQ(view->inspector()->header()->text(), "<b>x</b>&y");
    EXPECT_EQ(view->inspector()->header()->textFormat(), Qt::PlainText);
    std::unique_ptr<QMenu> menu(view->menuFor({"pid:405"}));
    // The menu's text doubles the ampersand, since a single & in an action's text marks a shortcut
    // letter.
    EXPECT_TRUE(menuAction(menu.get(), "Add Rule for <b>x</b>&&y\u2026"));
    view->confirmForceQuit({view->lines().front()});
    ASSERT_TRUE(view->confirmation());
    for (QLabel* label : view->confirmation()->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    view->confirmation()->reject();
}

// Too narrow for a row's detail, the Name cell keeps a group's count whole and cuts the group's name
// instead, down to ten characters of it, or leaves the count out where fewer would stand beside it; a
// project's folder is cut in its middle. What counts is the text painted, at every width.
TEST_F(ProcessesOnFakes, TheNameColumnKeepsACountWholeAndCutsAPathInItsMiddle) {
    // Five render-workers make a group whose detail reads "5 processes"; the two workers read "2
    // processes".
    for (std::int32_t pid = 501; pid <= 505; ++pid)
        world.add(pid, "render-worker", 100 * MiB);
    const std::string folder = "work/clients/acme-corporation/website-frontend";
    // A .git folder inside the server's working folder gives pid:404 the home-relative path as its
    // detail.
    world.h.home.mkdir(folder + "/.git");
    (*world.processes)[404].cwd = (world.h.home.path() / folder).string();
    ASSERT_TRUE(world.start());
    auto view = open();
    const QString count = QStringLiteral("5 processes");
    const QString shortCount = QStringLiteral("2 processes");
    const QString path = QString::fromStdString("~/" + folder);
    std::set<QString> details;
    for (const Line& line : view->lines())
        if (line.detail)
            details.insert(QString::fromStdString(*line.detail));
    // Exactly these three details exist, so the checks below cover every detail shown.
    ASSERT_EQ(details, (std::set<QString>{count, shortCount, path}));

    struct Whole {
        QString text;
        testing::Cut allowed;
    };
    const QString longName = QStringLiteral("render-worker");
    // Counts may never be cut, the path only in its middle, and names only at their end.
    const std::vector<Whole> wholes{{count, testing::Cut::none},   {shortCount, testing::Cut::none},
                                    {path, testing::Cut::middle},  {longName, testing::Cut::end},
                                    {"worker", testing::Cut::end}, {"server", testing::Cut::end},
                                    {"builder", testing::Cut::end}};
    std::set<QString> cutAsAllowed;
    std::vector<std::string> faults;
    bool countBesideACutName = false;
    // The Name column is swept from 60 to 480 px in 4 px steps, reading the texts the viewport
    // actually painted.
    for (int width = 60; width <= 480; width += 4) {
        view->table()->header()->resizeSection(column(Column::name), width);
        QStringList drawn = testing::drawnTexts(*view->table()->viewport());
        // Beside its count a name keeps ten characters, or all of a shorter one.
        auto longNameShown = std::ranges::find_if(drawn, [&](const QString& shown) {
            return testing::cutOf(shown, longName) != testing::Cut::other;
        });
        // When the count and a cut group name are painted together, the name keeps at least ten
        // characters besides its ellipsis.
        if (drawn.contains(count) && longNameShown != drawn.end() && *longNameShown != longName) {
            countBesideACutName = true;
            EXPECT_GE(longNameShown->size() - 1, 10)
                << width << " px: \"" << longNameShown->toStdString() << "\"";
        }
        // The workers' short name is shown whole beside its count.
        if (drawn.contains(shortCount)) {
            EXPECT_TRUE(drawn.contains(QStringLiteral("worker"))) << width << " px";
        }
        for (const QString& shown : drawn) {
            // Whole, or no room for even a letter.
            if (!shown.contains(QChar(0x2026)) || shown == QChar(0x2026))
                continue;
            auto whole = std::find_if(wholes.begin(), wholes.end(), [&](const Whole& w) {
                return testing::cutOf(shown, w.text) != testing::Cut::other;
            });
            // A cut text that matches none of the known texts, or matches one with the wrong kind
            // of cut, is recorded as a fault.
            if (whole == wholes.end()) {
                faults.push_back(std::to_string(width) + " px: \"" + shown.toStdString() + "\"");
            } else if (testing::cutOf(shown, whole->text) != whole->allowed) {
                faults.push_back(std::to_string(width) + " px: \"" + shown.toStdString() + "\" is " +
                                 testing::name(testing::cutOf(shown, whole->text)));
            } else {
                cutAsAllowed.insert(whole->text);
            }
        }
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " cut wrongly, first " << faults.front();
    // At least one width must put the count beside a cut name, and one must cut the path as
    // allowed.
    EXPECT_TRUE(countBesideACutName);
    EXPECT_TRUE(cutAsAllowed.contains(path));
}

// A fact is shown as its kind says, whatever its label: a command wraps in the fixed font, a plain
// value stays on one line; a row refilled with another kind follows it.
TEST(FactList, CommandsWrapInTheFixedFontWhateverTheirLabel) {
    using Kind = ProcessRows::Fact::Kind;
    const std::string longValue = "node --max-old-space-size=4096 server.js --port 3000 --host 127.0.0.1";
    FactList list;
    list.resize(220, 400);
    list.show();
    const QFont fixedFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The second round swaps the two kinds on the same rows, so a refilled row must follow its new
    // kind.
    for (auto [first, second] :
         {std::pair{Kind::plain, Kind::command}, std::pair{Kind::command, Kind::plain}}) {
        list.setFacts({{"Command", longValue, {}, first}, {"Started by", longValue, {}, second}});
        QApplication::processEvents();
        for (int row : {0, 1}) {
            bool command = (row == 0 ? first : second) == Kind::command;
            QLabel* value = list.value(row);
            // Only a command gains line breaks and the fixed font, whatever its label says.
            EXPECT_EQ(value->text().contains(QLatin1Char('\n')), command) << value->text().toStdString();
            EXPECT_EQ(value->font() == fixedFont, command) << row;
        }
    }
}

TEST_F(ProcessesOnFakes, TheStripAndItsLink) {
    ASSERT_TRUE(world.start());
    auto view = open();
    SystemStrip* strip = view->strip();
    // The CPU block stays within 340 px, and none of its figures is labelled "Busiest".
    EXPECT_LE(strip->cpu()->width(), 340);
    const FigureGrid& grid = *strip->cpu()->grid();
    for (int row = 0; row < grid.rowCount(); ++row)
        EXPECT_NE(grid.cells(row).label->text(), "Busiest");
    EXPECT_EQ(strip->historyButton()->toolTip(), "Memory, swap and CPU over the last 24 hours");
    // The history link's click switches navigation to History.
    strip->historyButton()->click();
    EXPECT_EQ(world.model().navigation().section(), AppSection::history);
}

// Narrowed, in the usual font and in a large one, the strip folds its CPU block away first, then its link to
// History, and never cuts the memory's figures.
TEST(ProcessesOnDemo, TheStripFoldsItsCpuAndThenItsLinkBeforeCuttingTheMemory) {
    const QFont usual = QApplication::font();
    // 0 keeps the usual font; 16 sets a large one.
    for (int points : {0, 16}) {
        if (points) {
            QFont large(QStringLiteral("DejaVu Sans"));
            large.setPointSize(points);
            QApplication::setFont(large);
        }
        {
            testing::UiWorld world;
            // start(true) runs the demo world.
            ASSERT_TRUE(world.start(true));
            // In a page, as in the window, which gives it its width whatever it would ask for.
            QWidget page;
            page.resize(1500, 400);
            SystemStrip strip(world.model().processLines(), world.model().machineHistory(),
                              world.model().navigation(), &page);
            page.show();
            std::set<std::pair<bool, bool>> seen;
            // Down to the memory block at its least, which the window's least width leaves the strip.
            const int least = strip.memory()->minimumSizeHint().width() + 2 * 16;
            for (int width = 1400; width >= least; width -= 10) {
                // Resized first to the width, then to the height the strip asks for at that width,
                // with events processed after each resize.
                strip.resize(width, strip.height());
                QApplication::processEvents();
                // As tall as it asks to be at that width, as the window's layout makes it.
                strip.resize(width, strip.sizeHint().height());
                QApplication::processEvents();
                bool cpu = strip.cpu()->isVisible();
                bool link = strip.historyButton()->isVisible();
                seen.insert({cpu, link});
                // The CPU block is shown only while the link is, so CPU folds first, and no layout
                // fault may appear at any width.
                EXPECT_TRUE(link || !cpu) << points << " pt, " << width << " px";
                auto faults = testing::LayoutCheck::faults(&strip);
                EXPECT_TRUE(faults.empty()) << points << " pt, " << width << " px: " << faults.front();
            }
            // Both states must occur: everything shown, and CPU folded with the link kept.
            EXPECT_TRUE(seen.contains({true, true})) << points << " pt";
            EXPECT_TRUE(seen.contains({false, true})) << points << " pt";
        }
        // Puts the application font back so later tests are unaffected.
        QApplication::setFont(usual);
    }
}

TEST_F(ProcessesOnFakes, TheMainWindowShowsItForProcesses) {
    ASSERT_TRUE(world.start());
    // The section factory returns the processes view for the Processes section.
    std::unique_ptr<QWidget> page(createSectionView(AppSection::processes, world.model(), nullptr));
    EXPECT_TRUE(qobject_cast<ProcessesView*>(page.get()));
}

TEST(ProcessesOnDemo, ShowsTheDemoWorld) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start(true));
    ProcessesView view(world.model().processLines(), world.model().processControl(),
                       world.model().machineHistory(), world.model().ruleBook(), world.model().desktop(),
                       world.model().navigation(), world.model().settings());
    view.resize(1200, 700);
    view.show();
    ASSERT_FALSE(view.lines().empty());
    // Every CPU cell reads empty or with exactly one fraction digit.
    QAbstractItemModel* model = view.tableModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        QString cpu = model->index(row, column(Column::cpu)).data().toString();
        if (!cpu.isEmpty()) {
            // Digits and commas, a point, then exactly one digit.
            EXPECT_TRUE(cpu.contains(QRegularExpression("^[0-9,]+\\.[0-9]$"))) << cpu.toStdString();
        }
    }
    // Switching grouping must still yield lines; the setting is then put back to "apps".
    view.groupPicker()->setCurrentIndex(1);
    EXPECT_FALSE(view.lines().empty());
    world.model().settings().setGrouping("apps");
}

// Real children on this machine's /proc, with real signals.
class ProcessesLive : public ::testing::Test {
protected:
    void start() {
        // Real signals go to real processes through the same process list the harness reads.
        h.processSignals = std::make_shared<linux_::LinuxProcessSignals>(processes);
        h.start(processes, std::make_shared<linux_::LinuxMachine>());
        // Waits for the first sample before any view is built.
        ASSERT_TRUE(h.settle(1));
    }
    testing::ModelHarness h;
    std::shared_ptr<linux_::LinuxProcesses> processes = std::make_shared<linux_::LinuxProcesses>();
};

TEST_F(ProcessesLive, AConfirmedForceQuitEndsADismissedOneKeeps) {
    // Two sleeps with different arguments, one to keep and one to end.
    auto kept = testing::Child::start({"sleep", "1000"});
    auto ended = testing::Child::start({"sleep", "1001"});
    ASSERT_TRUE(kept && ended);
    start();
    ProcessesView view(h.model->processLines(), h.model->processControl(), h.model->machineHistory(),
                       h.model->ruleBook(), h.model->desktop(), h.model->navigation(), h.model->settings());
    // All Processes, so each child is its own "pid:N" line.
    view.groupPicker()->setCurrentIndex(2);
    view.show();
    // An empty Line when the pid has no line, which the assertions below catch through its empty
    // pids.
    auto lineOf = [&](pid_t pid) {
        std::set<std::string> id{"pid:" + std::to_string(pid)};
        auto found = Line::selected(id, view.lines());
        return found.empty() ? Line{} : found.front();
    };
    ASSERT_FALSE(lineOf(kept->pid()).pids.empty());
    ASSERT_FALSE(lineOf(ended->pid()).pids.empty());

    h.model->processLines().setSelectedLines({"pid:" + std::to_string(kept->pid())});
    view.confirmForceQuit({lineOf(kept->pid())});
    ASSERT_TRUE(view.confirmation());
    // Rejecting leaves the kept sleep running after 300 ms.
    view.confirmation()->reject();
    EXPECT_FALSE(kept->wait(std::chrono::milliseconds(300)));

    view.confirmForceQuit({lineOf(ended->pid())});
    ASSERT_TRUE(view.confirmation());
    QPushButton* force = nullptr;
    for (QAbstractButton* button : view.confirmation()->buttons())
        if (button->text() == "Force Quit")
            force = qobject_cast<QPushButton*>(button);
    ASSERT_TRUE(force);
    // Confirming kills the other sleep with SIGKILL, reported as 128 + 9, and afterwards no line
    // is selected while the kept one still runs.
    force->click();
    EXPECT_EQ(ended->wait(), 128 + SIGKILL);
    EXPECT_TRUE(h.model->processLines().selectedLines().empty());
    EXPECT_FALSE(kept->wait(std::chrono::milliseconds(100)));
}

} // namespace
} // namespace pelmora
