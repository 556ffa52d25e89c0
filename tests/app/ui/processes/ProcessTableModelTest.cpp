/*
 * Tests for ProcessTableModel, in two parts. The first part feeds the model successive samples of
 * Line trees. It checks that each sample arrives as row removals, insertions, moves and
 * dataChanged signals rather than a reset, that persistent indexes follow their lines, and that
 * duration cells are announced only when their text reads differently. The second part drives a
 * real ProcessTable through a scripted Machine. After each change it compares a screen grab with a
 * fresh render, and it records viewport paints through PaintedRegion to prove that steps leaving
 * names alone never repaint the Name column. Throughout, QAbstractItemModelTester checks the model
 * after every signal.
 */
#include "app/ui/processes/ProcessTableModel.h"
#include "app/ui/Ink.h"
#include "app/ui/processes/CellDelegate.h"
#include "app/ui/processes/ProcessRows.h"
#include "app/ui/processes/ProcessTable.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPersistentModelIndex>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>

#include <functional>

namespace pelmora {
namespace {

// Fixed base time for every start and sample date, so durations are exact differences: firstTick -
// 50 has run 50 seconds when sampled at firstTick.
const Date firstTick = Date::fromUnix(1'750'000'000);

// A one-process line whose id "pid:N" is what idRole reports and whose title is "pN"; tests build
// trees and expected shapes from these ids.
Line leaf(std::int32_t pid, std::uint64_t memory) {
    Line line;
    line.id = "pid:" + std::to_string(pid);
    line.title = "p" + std::to_string(pid);
    line.pids = {pid};
    line.starts = {firstTick};
    line.memory = memory;
    return line;
}

Line group(std::string id, std::vector<Line> children) {
    // The title is copied before the id is moved into the call, so both arguments carry the same
    // text.
    std::string title = id;
    return Line::group(std::move(id), std::move(title), std::nullopt, std::nullopt, std::move(children));
}

// apply takes its sample as a shared vector of const lines; this wraps a literal list in that
// form.
std::shared_ptr<const std::vector<Line>> lines(std::vector<Line> lines) {
    return std::make_shared<const std::vector<Line>>(std::move(lines));
}

std::string idAt(const QModelIndex& index) {
    return index.data(ProcessTableModel::idRole).toString().toStdString();
}

// The ids of the tree, depth first, children in brackets.
std::string shape(const ProcessTableModel& model, const QModelIndex& parent = {}) {
    // Siblings are joined by single spaces and children are bracketed only when a row has any,
    // e.g. "cmd:a [pid:1 pid:2] pid:3".
    std::string out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        QModelIndex index = model.index(row, 0, parent);
        out += (out.empty() ? "" : " ") + idAt(index);
        if (model.rowCount(index) > 0)
            out += " [" + shape(model, index) + "]";
    }
    return out;
}

class TableModel : public ::testing::Test {
protected:
    // A bare model with no parent object, so the fixture owns it and the tester can watch it from
    // construction.
    ProcessTableModel model{nullptr};
    // Checks the model's own consistency after every signal.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(TableModel, AppliesSamplesAsChangesNeverAsAReset) {
    model.apply(lines({group("cmd:a", {leaf(1, 30), leaf(2, 20)}), leaf(3, 10)}), firstTick);
    EXPECT_EQ(shape(model), "cmd:a [pid:1 pid:2] pid:3");

    // Persistent indexes to a group, to column 2 of its second child and to a top-level leaf; the
    // model must carry them through the reorder below.
    QPersistentModelIndex a = model.index(0, 0);
    QPersistentModelIndex two = model.index(1, 2, a);
    QPersistentModelIndex three = model.index(1, 0);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // pid:1 goes, pid:4 comes into the group, pid:3 grows past the group, pid:5 is new.
    model.apply(lines({leaf(3, 99), group("cmd:a", {leaf(4, 40), leaf(2, 20)}), leaf(5, 1)}), firstTick);
    // pid:3 now has 99 of memory and comes first, pid:1 is gone from the group and pid:4 and pid:5
    // are new.
    EXPECT_EQ(shape(model), "pid:3 cmd:a [pid:4 pid:2] pid:5");
    EXPECT_EQ(resets.count(), 0);
    // One removal (pid:1) and two insertions (pid:4, pid:5): the new places of pid:3 and cmd:a are
    // neither removals nor insertions.
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 2);
    ASSERT_TRUE(a.isValid() && two.isValid() && three.isValid());
    EXPECT_EQ(idAt(a), "cmd:a");
    // The group slid from row 0 to row 1 because pid:3 moved ahead of it.
    EXPECT_EQ(a.row(), 1);
    // The child index still names pid:2, at row 1 behind pid:4, and keeps the column it was taken
    // at.
    EXPECT_EQ(idAt(two.sibling(two.row(), 0)), "pid:2");
    EXPECT_EQ(two.column(), 2);
    EXPECT_EQ(idAt(three), "pid:3");
    EXPECT_EQ(three.row(), 0);
    EXPECT_EQ(model.line(three)->memory, 99u);
    // The grown row and the changed group are announced; the same date moves no duration.
    bool threeChanged = false;
    // Looks for a dataChanged range at the top level that covers row 0, where pid:3 now stands
    // with its new memory.
    for (const auto& signal : changed) {
        auto from = signal[0].value<QModelIndex>();
        auto to = signal[1].value<QModelIndex>();
        if (!from.parent().isValid() && from.row() <= 0 && to.row() >= 0)
            threeChanged = true;
    }
    EXPECT_TRUE(threeChanged);

    changed.clear();
    // The same lines at the same date must produce no dataChanged at all.
    model.apply(lines({leaf(3, 99), group("cmd:a", {leaf(4, 40), leaf(2, 20)}), leaf(5, 1)}), firstTick);
    EXPECT_EQ(changed.count(), 0) << "an unchanged sample changes no row";

    // Durations are measured to the sample's date: only those that read differently are announced, and
    // only in their columns.
    auto startedAt = [](Line line, Date started) {
        // Both duration columns are measured from the same instant, so they read alike and change
        // together.
        line.started = started;
        line.unusedSince = started;
        return line;
    };
    // pid:3 started 50 seconds and pid:5 an hour before firstTick; the group and its children
    // carry no start.
    auto sample = [&](Date now) {
        model.apply(lines({startedAt(leaf(3, 99), firstTick - 50), group("cmd:a", {leaf(4, 40), leaf(2, 20)}),
                           startedAt(leaf(5, 1), firstTick - 3600)}),
                    now);
    };
    sample(firstTick);
    changed.clear();
    // Five seconds on, pid:3 has run 55 s and pid:5 3605 s; neither text changes, so nothing is
    // announced.
    sample(firstTick + 5);
    EXPECT_EQ(changed.count(), 0) << "pid:3 still reads <1m and pid:5 1h";
    // At +12 s pid:3 has run 62 s and crosses into whole minutes; this is the only row whose text
    // changes.
    sample(firstTick + 12);
    ASSERT_EQ(changed.count(), 1) << "pid:3 now reads 1m";
    auto from = changed[0][0].value<QModelIndex>();
    auto to = changed[0][1].value<QModelIndex>();
    EXPECT_EQ(from.row(), 0);
    EXPECT_EQ(to.row(), 0);
    // One signal spans both duration columns of row 0, with unusedFor as its left edge and
    // runningFor as its right.
    EXPECT_EQ(from.column(), static_cast<int>(ProcessRows::Column::unusedFor));
    EXPECT_EQ(to.column(), static_cast<int>(ProcessRows::Column::runningFor));

    // Only pid:5 survives; the group and its child are removed, which invalidates their persistent
    // indexes, still without a reset.
    model.apply(lines({leaf(5, 1)}), firstTick + 4);
    EXPECT_EQ(shape(model), "pid:5");
    EXPECT_FALSE(a.isValid());
    EXPECT_FALSE(two.isValid());
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(TableModel, ReadsCellsOfItsLines) {
    // The same line is placed both inside a group and at the top level, so its cells are read at
    // two depths.
    Line one = leaf(312, 2048);
    one.cpu = 1234.56;
    model.apply(lines({group("cmd:x", {one}), one}), firstTick);
    QModelIndex groupRow = model.index(0, 0);
    QModelIndex child = model.index(0, 0, groupRow);
    auto column = [](ProcessRows::Column c) { return static_cast<int>(c); };
    EXPECT_EQ(model.index(1, column(ProcessRows::Column::pid)).data().toString(), "312");
    // A group row leaves the PID cell empty; only the leaf at row 1 shows "312".
    EXPECT_EQ(model.index(0, column(ProcessRows::Column::pid)).data().toString(), "");
    // The cell text is exactly what ProcessRows::cpuCell formats for the value.
    EXPECT_EQ(model.index(0, column(ProcessRows::Column::cpu), groupRow).data().toString().toStdString(),
              ProcessRows::cpuCell(1234.56));
    EXPECT_EQ(model.index(1, column(ProcessRows::Column::cpu)).data(Qt::ToolTipRole).toString(),
              "100 is one full core");
    EXPECT_EQ(idAt(child), "pid:312");
    EXPECT_EQ(model.headerData(column(ProcessRows::Column::inRAM), Qt::Horizontal).toString(), "In RAM");
    // An id that appears twice in the tree yields one index per appearance.
    EXPECT_EQ(model.indexes({"pid:312"}).size(), 2);
}

// A small machine: groups of processes whose figures, order and number change from sample to sample.
struct Machine {
    struct Process {
        // Pid, memory in bytes and CPU figure, which lines() turns into a leaf line.
        std::int32_t pid;
        std::uint64_t memory;
        double cpu = 0;
        // The name it gave itself, when it gave one.
        std::string name = {};
    };
    // Group ids with their processes in insertion order; steps reach into them by position and by
    // pid.
    std::vector<std::pair<std::string, std::vector<Process>>> groups;
    Date now = firstTick;

    std::shared_ptr<const std::vector<Line>> lines() const {
        // Each process becomes a leaf with a start 30 + pid seconds before firstTick and an unused
        // time 30 s before, so durations exist but do not change between samples on the same date.
        std::vector<Line> out;
        for (const auto& [id, processes] : groups) {
            std::vector<Line> children;
            for (const auto& process : processes) {
                Line child = leaf(process.pid, process.memory);
                child.cpu = process.cpu;
                if (!process.name.empty())
                    child.title = process.name;
                child.started = firstTick - 30 - process.pid;
                child.unusedSince = firstTick - 30;
                children.push_back(std::move(child));
            }
            out.push_back(group(id, std::move(children)));
        }
        // The top level is passed through Line::sorted with the memory key, so each sample
        // presents lines in the order their figures give.
        return std::make_shared<const std::vector<Line>>(
            Line::sorted(std::move(out), {{LineComparator::Key::memory, true}}, LineContext()));
    }
    Process& process(std::int32_t pid) {
        // Searches every group for the pid and throws std::out_of_range when none matches, so a
        // step naming a wrong pid fails instead of editing nothing.
        for (auto& [id, processes] : groups)
            for (auto& process : processes)
                if (process.pid == pid)
                    return process;
        throw std::out_of_range("no such process");
    }
};

// What the widget was asked to paint, apart from pictures taken of it.
class PaintedRegion : public QObject {
public:
    // Union of the paint regions the viewport received since the test last cleared it.
    QRegion region;
    // Set while the fresh reference picture is rendered, so that render's paint is not counted as
    // the table repainting itself.
    bool aside = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only records; returning the base result lets every paint event reach the viewport
        // unchanged.
        if (event->type() == QEvent::Paint && !aside)
            region += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

// At each sample the table paints again only where rows read differently, and what it shows on screen is
// then what a table painted afresh shows: figures that moved, rows that changed places under a selection
// and in an opened group, a name that changed as its level reordered, a group's total beside its open
// rows changing places, a minute that moved the durations, processes that came and went, the table
// scrolled, a group closed, two figures apart in one row.
TEST(ProcessTableTest, ShowsAfterEachSampleWhatAFreshPaintShows) {
    // The model outlives the table because it is declared first and the table only points to it.
    ProcessTableModel model(nullptr);
    ProcessTable table;
    table.setModel(&model);
    table.setItemDelegate(new CellDelegate(&table));
    // Uniform heights, alternating colours and whole-row extended selection, so the pixel
    // comparisons also cover row backgrounds and selection bands.
    table.setUniformRowHeights(true);
    table.setAlternatingRowColors(true);
    table.setSelectionMode(QAbstractItemView::ExtendedSelection);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.header()->setStretchLastSection(false);
    table.header()->setSortIndicatorShown(true);
    for (int column = 0; column < model.columnCount(); ++column)
        table.header()->resizeSection(column, column == 0 ? 140 : 80);
    table.resize(520, 260);

    PaintedRegion painted;
    // Filtering the viewport rather than the table counts row paints only, not the header.
    table.viewport()->installEventFilter(&painted);
    Machine machine;
    // Fourteen groups of three; pids are 100·(g+1)+p and memory is ((20−g)·1000+p) MiB, e.g.
    // cmd:g0 holds 100..102 at 20000..20002 MiB and cmd:g13 holds 1400..1402 at 7000..7002 MiB, so
    // groups start in g order.
    for (int g = 0; g < 14; ++g) {
        std::vector<Machine::Process> processes;
        for (int p = 0; p < 3; ++p)
            processes.push_back({100 * (g + 1) + p, static_cast<std::uint64_t>((20 - g) * 1000 + p) << 20});
        machine.groups.emplace_back("cmd:g" + std::to_string(g), std::move(processes));
    }
    model.apply(machine.lines(), machine.now);
    table.show();

    // The first top-level row with that id, or an invalid index when none has it.
    auto groupRow = [&](const std::string& id) {
        for (int row = 0; row < model.rowCount(); ++row)
            if (idAt(model.index(row, 0)) == id)
                return model.index(row, 0);
        return QModelIndex();
    };
    // The whole table: its header, its rows and its scroll bars.
    auto shown = [&] {
        // What the screen really holds for the table's window, converted to the same format as the
        // render so the images compare pixel for pixel.
        return table.screen()->grabWindow(table.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    auto fresh = [&] {
        // The render repaints the table, so painted is set aside while it runs.
        painted.aside = true;
        QImage picture = testing::pictureOf(table);
        painted.aside = false;
        return picture;
    };
    // Repaints arrive through the event loop, so the comparison is polled until the screen catches
    // up or the time limit passes.
    ASSERT_TRUE(testing::spinUntil([&] { return shown() == fresh(); }, 10000)) << "the first paint";

    // The Name column's rectangle in viewport coordinates, over the viewport's full height.
    const QRect nameColumn(table.columnViewportPosition(0), 0, table.columnWidth(0),
                           table.viewport()->height());
    struct Step {
        const char* what;
        std::function<void()> change;
        // Whether the step may repaint names; false means only figure cells should be painted.
        bool namesPainted;
    };
    const std::vector<Step> steps{
        {"figures move, the order stays",
         [&] {
             // Every process gains 1 MiB, so every figure changes while the gaps between groups
             // keep their order.
             for (auto& [id, processes] : machine.groups)
                 for (auto& process : processes)
                     process.memory += std::uint64_t{1} << 20;
         },
         false},
        {"two groups change places", [&] { machine.process(101).memory += std::uint64_t{3000} << 20; }, true},
        {"a row is selected, then the rows move under it",
         [&] {
             // Row 2 is selected first, then pid:301 of cmd:g2 grows by 5000 MiB, so the selected
             // row moves under its selection.
             table.selectionModel()->select(model.index(2, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
             machine.process(301).memory += std::uint64_t{5000} << 20;
         },
         true},
        {"a minute moves the durations", [&] { machine.now = machine.now + 60; }, false},
        {"a group opens and its rows change places",
         [&] {
             // The group row is found before the sample is applied, while it still stands where
             // the table shows it.
             table.expand(groupRow("cmd:g3"));
             // pid:400 grows 50 MiB past its two siblings, so the open group's children reorder.
             machine.process(400).memory += std::uint64_t{50} << 20;
         },
         true},
        // The first row of the open group is renamed and grows, keeping its place; the two below it swap.
        {"a name changes while its level reorders",
         [&] {
             machine.process(400).name = "renamed";
             machine.process(400).memory += std::uint64_t{20} << 20;
             machine.process(401).memory += std::uint64_t{10} << 20;
         },
         true},
        // The group's total is the one cell that changes at the top level.
        {"the rows of an already open group change places",
         [&] { machine.process(402).memory += std::uint64_t{20} << 20; }, true},
        {"one row's CPU and another's memory",
         [&] {
             // pid:1300 is in cmd:g12 and pid:1201 in cmd:g11, so two figures in different rows
             // change and no name moves.
             machine.process(1300).cpu = 12.5;
             machine.process(1201).memory += std::uint64_t{1} << 20;
         },
         false},
        {"a process comes and one goes",
         [&] {
             // Positions index machine.groups in insertion order, not display order: cmd:g5 gains
             // pid:999 and cmd:g6 loses pid:600.
             machine.groups[5].second.push_back({999, std::uint64_t{90} << 20});
             machine.groups[6].second.erase(machine.groups[6].second.begin());
         },
         true},
        {"scrolled down, the rows move",
         [&] {
             // Scrolled to the bottom, pid:1400 of the smallest group grows by 8000 MiB and rises
             // past other groups.
             table.verticalScrollBar()->setValue(table.verticalScrollBar()->maximum());
             machine.process(1400).memory += std::uint64_t{8000} << 20;
         },
         true},
        {"a group closes", [&] { table.collapse(groupRow("cmd:g3")); }, true},
        {"the header shows another order", [&] { table.header()->setSortIndicator(0, Qt::AscendingOrder); },
         true},
    };
    for (const auto& step : steps) {
        // Each step changes the machine or the view, then the region is emptied, then one sample
        // is applied and the screen must settle on the fresh render.
        step.change();
        painted.region = {};
        model.apply(machine.lines(), machine.now);
        EXPECT_TRUE(testing::spinUntil([&] { return shown() == fresh(); }, 10000)) << step.what;
        if (!step.namesPainted) {
            // Steps that should touch only figures must leave the whole Name column unpainted.
            EXPECT_FALSE(painted.region.intersects(nameColumn))
                << step.what << ": only the figures that moved";
        }
    }
}

} // namespace
} // namespace pelmora
