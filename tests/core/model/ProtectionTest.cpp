#include "core/model/Protection.h"
#include "support/SessionTree.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pelmora {
namespace {

using namespace testing;

TEST(Protection, ShieldsItselfTheSessionTheSystemAndOthers) {
    World w = sessionWorld();
    struct Case {
        std::int32_t pid;
        Shield shield;
    };
    for (const auto& c : std::vector<Case>{
             {1, Shield::kernel},
             {appPID, Shield::self},
             // Pelmora's own ancestors: ending one ends Pelmora.
             {shellPID, Shield::session},
             {terminalPID, Shield::session},
             // The window manager, the session leader and what started the X server.
             {windowManagerPID, Shield::session},
             {xinitrcPID, Shield::session},
             {xinitPID, Shield::session},
             {xServerPID, Shield::session},
             // The session bus and what runs it.
             {busPID, Shield::session},
             {busRunnerPID, Shield::session},
             {rootPID, Shield::otherUser},
             {systemPID, Shield::system},
             {plumbingPID, Shield::system},
             // The user's other terminal and what runs in it are the user's to act on; so is a shell that
             // Pelmora's shell started, which nothing stands on.
             {otherTerminalPID, Shield::none},
             {otherShellPID, Shield::none},
             {serverPID, Shield::none},
             {subshellPID, Shield::none},
         }) {
        auto row = std::find_if(w.rows.begin(), w.rows.end(),
                                [&](const ProcRow& r) { return r.sample.pid == c.pid; });
        ASSERT_NE(row, w.rows.end()) << c.pid;
        EXPECT_EQ(w.protection.shield(row->sample), c.shield) << c.pid;
        EXPECT_EQ(w.mayActOn(row->sample), c.shield == Shield::none) << c.pid;
    }
    // Known by pid alone, as after the process left the sample.
    EXPECT_EQ(w.protection.shield(0), Shield::kernel);
    EXPECT_EQ(w.protection.shield(appPID), Shield::self);
    EXPECT_EQ(w.protection.shield(busPID), Shield::session);
    EXPECT_EQ(w.protection.shield(serverPID), Shield::none);
}

TEST(Protection, SessionProcessesClimbEveryAnchor) {
    std::vector<ProcRow> rows{proc(10, 1, "a"), proc(11, 10, "b"), proc(12, 11, "c"),
                              // Parent links that loop.
                              proc(20, 21, "x"), proc(21, 20, "y")};
    struct Case {
        std::string what;
        std::int32_t self;
        std::vector<std::int32_t> anchors;
        std::set<std::int32_t> session;
    };
    for (const auto& c : std::vector<Case>{
             {"itself and its ancestors, never pid 1", 12, {}, {10, 11, 12}},
             {"an anchor up its tree", 99, {11}, {10, 11, 99}},
             {"an anchor outside the sample", 99, {50}, {50, 99}},
             {"a loop ends", 99, {20}, {20, 21, 99}},
             {"kernel pids are never part of it", 0, {1, 0}, {}},
         })
        EXPECT_EQ(sessionProcesses(rows, c.self, c.anchors), c.session) << c.what;
}

} // namespace
} // namespace pelmora
