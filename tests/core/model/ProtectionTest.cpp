#include "core/model/Protection.h"
#include "support/SessionTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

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

// This session runs for :0 and wayland-0 in login session 2; another runs an X server for :1 started
// from a console login (3), a third a compositor for wayland-1 (login 4), and the user is logged in over
// ssh too (5).
TEST(Protection, OtherSessionsAreTheirDisplaysAndTheirLogins) {
    const std::string wayland0 = "/run/user/501/wayland-0", wayland1 = "/run/user/501/wayland-1";
    const platform::ProcessSession own{":0", wayland0, "2"};
    const std::vector<platform::DisplayServer> others{{":1", 300}, {wayland1, 400}};
    enum Kind { plain, service, infrastructure, theirs, unknown };
    struct Case {
        std::int32_t pid;
        std::int32_t ppid;
        platform::ProcessSession session;
        bool other;
        const char* what;
        Kind kind = plain;
    };
    const Case cases[] = {
        {10, 1, {":0", "", ""}, false, "an app on this display"},
        {11, 1, {"", wayland0, ""}, false, "a terminal on this compositor"},
        {12, 1, {":1", wayland0, ""}, false, "on both: this session's too"},
        {300, 301, {}, true, "the other X server"},
        {301, 302, {}, true, "what started it"},
        {302, 303, {"", "", "3"}, true, "the console login's shell"},
        {303, 1, {}, true, "login, another user's", theirs},
        {310, 1, {":1", "", "3"}, true, "the other window manager"},
        {311, 1, {"", "", "3"}, true, "the other bus, without a display"},
        {400, 401, {}, true, "the other compositor"},
        {401, 1, {"", "", "4"}, true, "the shell it was started from"},
        {410, 1, {"", wayland1, "4"}, true, "an app on the other compositor, moved to a scope of its own"},
        {411, 1, {"", wayland1, ""}, true, "the same without a login"},
        {320, 1, {":1", "", ""}, false, "a user service, whatever display it was handed", service},
        {321, 1, {":1", "", ""}, false, "the desktop's plumbing", infrastructure},
        {322, 1, {":1", "", ""}, false, "another user's", theirs},
        {330, 1, {"", "", "5"}, false, "a server started over ssh"},
        {331, 1, {"localhost:10", "", "5"}, false, "an app shown over ssh: no server here"},
        {340, 1, {":7", "", ""}, false, "a display whose server has gone"},
        {350, 1, {":1", "", "6"}, true, "a login with processes on both sessions"},
        {351, 1, {":0", "", "6"}, false, "its process on this display"},
        {352, 1, {"", "", "6"}, false, "its process without a display"},
        {360, 1, {":1", "", "2"}, true, "started for the other display from this login"},
        {361, 1, {"", "", "2"}, false, "this login's process without a display"},
        {370, 1, {":1", "", ""}, false, "nothing known of it", unknown},
    };
    std::vector<ProcRow> rows;
    std::map<std::int32_t, platform::ProcessSession> sessions;
    std::set<std::int32_t> expected;
    for (const auto& c : cases) {
        ProcRow row = proc(c.pid, c.ppid, c.what);
        row.sample.userService = c.kind == service;
        row.sample.desktopInfrastructure = c.kind == infrastructure;
        if (c.kind == theirs)
            row.sample.uid = 0;
        rows.push_back(row);
        if (c.kind != unknown)
            sessions[c.pid] = c.session;
        if (c.other)
            expected.insert(c.pid);
    }
    auto sessionOf = [&](std::int32_t pid) -> const platform::ProcessSession* {
        auto it = sessions.find(pid);
        return it == sessions.end() ? nullptr : &it->second;
    };
    auto found = otherSessionProcesses(rows, myUID, own, others, sessionOf);
    for (const auto& c : cases)
        EXPECT_EQ(found.contains(c.pid), c.other) << c.pid << ": " << c.what;
    EXPECT_EQ(found, expected);
    // Where no other display has a server, no session but this one runs.
    EXPECT_EQ(otherSessionProcesses(rows, myUID, own, {}, sessionOf), std::set<std::int32_t>{});
}

// Another user's process says so even in another session; another session's says so before it says
// system; this session's anchors stay this session's.
TEST(Protection, AnotherSessionIsSaidAfterTheUserAndBeforeTheSystem) {
    std::vector<ProcRow> rows{proc(10, 1, "theirs"), proc(11, 1, "at-spi-bus-launcher"), proc(12, 1, "bus"),
                              proc(13, 1, "openbox")};
    rows[0].sample.uid = 0;
    rows[1].sample.path = "/usr/libexec/at-spi-bus-launcher";
    Protection protection{appPID, myUID, {12}, {10, 11, 12, 13}};
    std::vector<Shield> shields;
    for (const auto& row : rows)
        shields.push_back(protection.shield(row.sample));
    EXPECT_EQ(shields, (std::vector<Shield>{Shield::otherUser, Shield::otherSession, Shield::session,
                                            Shield::otherSession}));
    EXPECT_EQ(protection.shield(13), Shield::otherSession) << "known by its pid alone";
    EXPECT_EQ(leftAloneBecause(Shield::otherSession), "it belongs to another session");
}

} // namespace
} // namespace pelmora
