#include "core/model/ProcessTree.h"
#include "support/Worlds.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using testing::proc;

TEST(ProcessTree, DescendantsDepthFirstFromTheLastChild) {
    std::vector<ProcRow> rows{proc(10, 1, "root"), proc(11, 10, "a"),  proc(12, 10, "b"),
                              proc(13, 11, "a1"),  proc(14, 12, "b1"), proc(15, 14, "b11"),
                              proc(16, 1, "other")};
    ProcessTree tree(rows);
    EXPECT_EQ(tree.descendants(10), (std::vector<std::int32_t>{11, 12, 14, 15, 13}));
    EXPECT_TRUE(tree.descendants(16).empty());
    EXPECT_TRUE(tree.descendants(77).empty());
    // The root of everything has every process below it.
    EXPECT_EQ(tree.descendants(1).size(), rows.size());
}

TEST(ProcessTree, LoopsInParentLinksAreWalkedOnce) {
    std::vector<ProcRow> rows{proc(20, 21, "x"), proc(21, 20, "y"), proc(22, 21, "z")};
    ProcessTree tree(rows);
    EXPECT_EQ(tree.descendants(20), (std::vector<std::int32_t>{21, 22}));
    EXPECT_EQ(tree.descendants(21), (std::vector<std::int32_t>{20, 22}));
}

TEST(ProcessTree, SubtreeIsBreadthFirstAndStopsAtStopPids) {
    std::vector<ProcRow> rows{proc(10, 1, "root"), proc(11, 10, "a"),  proc(12, 10, "b"),
                              proc(13, 11, "a1"),  proc(14, 12, "b1"), proc(15, 14, "b11")};
    ProcessTree tree(rows);
    auto pids = [](const std::vector<const ProcRow*>& members) {
        std::vector<std::int32_t> out;
        for (const auto* row : members)
            out.push_back(row->sample.pid);
        return out;
    };
    EXPECT_EQ(pids(tree.subtree(10, {})), (std::vector<std::int32_t>{10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(pids(tree.subtree(10, {10, 14})), (std::vector<std::int32_t>{10, 11, 12, 13}));
    EXPECT_TRUE(tree.subtree(99, {}).empty());
}

TEST(ProcessTree, RowsSharingAPidNeitherRepeatNorLoop) {
    // Two rows for pid 31 with different parents make a circle through 32.
    std::vector<ProcRow> rows{proc(30, 1, "root"), proc(31, 30, "a"), proc(32, 31, "b"),
                              proc(31, 32, "a again")};
    ProcessTree tree(rows);
    EXPECT_EQ(tree.row(31)->sample.name, "a");
    std::vector<std::int32_t> members;
    for (const auto* row : tree.subtree(30, {}))
        members.push_back(row->sample.pid);
    EXPECT_EQ(members, (std::vector<std::int32_t>{30, 31, 32}));
    EXPECT_EQ(tree.descendants(30), (std::vector<std::int32_t>{31, 32}));
}

} // namespace
} // namespace pelmora
