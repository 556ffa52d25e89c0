#include "app/ui/processes/ProcessTableModel.h"
#include "app/ui/processes/ProcessRows.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

namespace pelmora {
namespace {

const Date firstTick = Date::fromUnix(1'750'000'000);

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
    std::string title = id;
    return Line::group(std::move(id), std::move(title), std::nullopt, std::nullopt, std::move(children));
}

std::shared_ptr<const std::vector<Line>> lines(std::vector<Line> lines) {
    return std::make_shared<const std::vector<Line>>(std::move(lines));
}

std::string idAt(const QModelIndex& index) {
    return index.data(ProcessTableModel::idRole).toString().toStdString();
}

// The ids of the tree, depth first, children in brackets.
std::string shape(const ProcessTableModel& model, const QModelIndex& parent = {}) {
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
    ProcessTableModel model{nullptr};
    // Checks the model's own consistency after every signal.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(TableModel, AppliesSamplesAsChangesNeverAsAReset) {
    model.apply(lines({group("cmd:a", {leaf(1, 30), leaf(2, 20)}), leaf(3, 10)}), firstTick);
    EXPECT_EQ(shape(model), "cmd:a [pid:1 pid:2] pid:3");

    QPersistentModelIndex a = model.index(0, 0);
    QPersistentModelIndex two = model.index(1, 2, a);
    QPersistentModelIndex three = model.index(1, 0);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // pid:1 goes, pid:4 comes into the group, pid:3 grows past the group, pid:5 is new.
    model.apply(lines({leaf(3, 99), group("cmd:a", {leaf(4, 40), leaf(2, 20)}), leaf(5, 1)}), firstTick);
    EXPECT_EQ(shape(model), "pid:3 cmd:a [pid:4 pid:2] pid:5");
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 2);
    ASSERT_TRUE(a.isValid() && two.isValid() && three.isValid());
    EXPECT_EQ(idAt(a), "cmd:a");
    EXPECT_EQ(a.row(), 1);
    EXPECT_EQ(idAt(two.sibling(two.row(), 0)), "pid:2");
    EXPECT_EQ(two.column(), 2);
    EXPECT_EQ(idAt(three), "pid:3");
    EXPECT_EQ(three.row(), 0);
    EXPECT_EQ(model.line(three)->memory, 99u);
    // The grown row and the changed group are announced; the same date moves no duration.
    bool threeChanged = false;
    for (const auto& signal : changed) {
        auto from = signal[0].value<QModelIndex>();
        auto to = signal[1].value<QModelIndex>();
        if (!from.parent().isValid() && from.row() <= 0 && to.row() >= 0)
            threeChanged = true;
    }
    EXPECT_TRUE(threeChanged);

    changed.clear();
    model.apply(lines({leaf(3, 99), group("cmd:a", {leaf(4, 40), leaf(2, 20)}), leaf(5, 1)}), firstTick);
    EXPECT_EQ(changed.count(), 0) << "an unchanged sample changes no row";

    model.apply(lines({leaf(3, 99), group("cmd:a", {leaf(4, 40), leaf(2, 20)}), leaf(5, 1)}), firstTick + 2);
    EXPECT_GT(changed.count(), 0) << "durations are measured to the new date";

    model.apply(lines({leaf(5, 1)}), firstTick + 4);
    EXPECT_EQ(shape(model), "pid:5");
    EXPECT_FALSE(a.isValid());
    EXPECT_FALSE(two.isValid());
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(TableModel, ReadsCellsOfItsLines) {
    Line one = leaf(312, 2048);
    one.cpu = 1234.56;
    model.apply(lines({group("cmd:x", {one}), one}), firstTick);
    QModelIndex groupRow = model.index(0, 0);
    QModelIndex child = model.index(0, 0, groupRow);
    auto column = [](ProcessRows::Column c) { return static_cast<int>(c); };
    EXPECT_EQ(model.index(1, column(ProcessRows::Column::pid)).data().toString(), "312");
    EXPECT_EQ(model.index(0, column(ProcessRows::Column::pid)).data().toString(), "");
    EXPECT_EQ(model.index(0, column(ProcessRows::Column::cpu), groupRow).data().toString().toStdString(),
              ProcessRows::cpuCell(1234.56));
    EXPECT_EQ(model.index(1, column(ProcessRows::Column::cpu)).data(Qt::ToolTipRole).toString(),
              "100 is one full core");
    EXPECT_EQ(idAt(child), "pid:312");
    EXPECT_EQ(model.headerData(column(ProcessRows::Column::inRAM), Qt::Horizontal).toString(), "In RAM");
    EXPECT_EQ(model.indexes({"pid:312"}).size(), 2);
}

} // namespace
} // namespace pelmora
