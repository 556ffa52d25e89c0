/*
 * Checks how ClaudeRoster turns the roster JSON under a home folder's .claude/daemon into
 * ClaudeWorker values, one per entry of "workers", with hasPrompt set when something exists at
 * .claude/jobs/<id>/state.json. load returns an empty list for an absent, non-regular or oversized
 * roster and for any malformed part. parse takes the roster text and a callback that answers for
 * each session id, and throws json::Error on the same bad input. The helpers build expected
 * workers and sort load's result, so no order from load is relied on.
 */
#include "core/claude/ClaudeRoster.h"

#include "core/store/Json.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace pelmora {
namespace {

using testing::TempDir;

// Sorts by shortID so the result can be compared with expected lists written in id order.
std::vector<ClaudeWorker> loadSorted(const TempDir& home) {
    auto sessions = ClaudeRoster::load(home.str());
    std::sort(sessions.begin(), sessions.end(),
              [](const ClaudeWorker& a, const ClaudeWorker& b) { return a.shortID < b.shortID; });
    return sessions;
}

// Sets only the id and the pid, so every other field keeps its default, as an entry without a
// name, cwd, replPid or state file should.
ClaudeWorker worker(std::string shortID, std::int32_t hostPID) {
    ClaudeWorker w;
    w.shortID = std::move(shortID);
    w.hostPID = hostPID;
    return w;
}

TEST(ClaudeRoster, MissingRosterOrNoWorkersGivesNoSessions) {
    TempDir home;
    EXPECT_TRUE(ClaudeRoster::load(home.str()).empty());
    // A directory at the roster path must give no sessions, not an error.
    home.mkdir(".claude/daemon/roster.json"); // a folder where the file should be
    EXPECT_TRUE(ClaudeRoster::load(home.str()).empty());

    TempDir empty;
    // An empty "workers" object is well formed and simply lists no one.
    empty.write(".claude/daemon/roster.json", R"({"workers":{}})");
    EXPECT_TRUE(ClaudeRoster::load(empty.str()).empty());
}

// Any program of the user's can put these there: a FIFO would block the sampler for good, a huge
// file would fill its memory.
TEST(ClaudeRoster, AFifoOrAHugeFileIsNoRoster) {
    TempDir fifo;
    fifo.mkdir(".claude/daemon");
    ASSERT_EQ(::mkfifo((fifo / ".claude/daemon/roster.json").c_str(), 0600), 0);
    EXPECT_TRUE(ClaudeRoster::load(fifo.str()).empty());

    TempDir huge;
    huge.mkdir(".claude/jobs/a");
    huge.write(".claude/jobs/a/state.json", "{}");
    const std::string roster = R"({"workers":{"a":{"pid":10}}})";
    // With 1 MiB of trailing spaces the one worker still loads, but with 5 MiB nothing does, so
    // the size limit lies between the two.
    huge.write(".claude/daemon/roster.json", roster + std::string(1 << 20, ' '));
    ASSERT_EQ(ClaudeRoster::load(huge.str()).size(), 1u);
    huge.write(".claude/daemon/roster.json", roster + std::string(5 << 20, ' '));
    EXPECT_TRUE(ClaudeRoster::load(huge.str()).empty());
}

TEST(ClaudeRoster, ReadsEachWorkerAndItsJobState) {
    TempDir home;
    // Null and absent optional fields give defaults (b2, d4). An empty seed name (c3) gives the
    // same worker as no name. A pid written as 4500.0 (e5) is read as 4500.
    home.write(".claude/daemon/roster.json", R"({
        "version": 3,
        "workers": {
            "a1": {"pid": 4100, "replPid": 4101, "cwd": "/home/me/site", "started": 12,
                   "dispatch": {"kind": "cli", "seed": {"name": "fix tests", "model": "x"}}},
            "b2": {"pid": 4200, "replPid": null, "cwd": null, "dispatch": null},
            "c3": {"pid": 4300, "dispatch": {"seed": {"name": ""}}},
            "d4": {"pid": 4400, "dispatch": {}},
            "e5": {"pid": 4500.0, "dispatch": {"seed": {}}}
        }})");
    // a1 has its state file, so its hasPrompt is expected true.
    home.write(".claude/jobs/a1/state.json", "{}");
    home.mkdir(".claude/jobs/b2");                      // a job folder without its state file
    home.write(".claude/jobs/e5/state.json/inner", ""); // anything at that path counts

    auto a1 = worker("a1", 4100);
    a1.name = "fix tests";
    a1.cwd = "/home/me/site";
    a1.replPID = 4101;
    a1.hasPrompt = true;
    auto e5 = worker("e5", 4500);
    e5.hasPrompt = true;
    std::vector<ClaudeWorker> expected{a1, worker("b2", 4200), worker("c3", 4300), worker("d4", 4400), e5};
    EXPECT_EQ(loadSorted(home), expected);
}

TEST(ClaudeRoster, AnyMalformedPartEmptiesTheWholeRoster) {
    // A single bad worker, such as "b" lacking a pid beside a valid "a", empties everything. Pids
    // just past the 32-bit range on either side are rejected, as are 1.5 (unlike 4500.0) and
    // quoted numbers. Key names are matched case-sensitively.
    const char* rosters[] = {
        "not json",
        "[]",
        R"({})",
        R"({"workers": null})",
        R"({"workers": []})",
        R"({"workers": {"a": {"pid": 1}, "b": {"cwd": "/tmp"}}})",
        R"({"workers": {"a": {"pid": null}}})",
        R"({"workers": {"a": {"pid": "12"}}})",
        R"({"workers": {"a": {"pid": 2147483648}}})",
        R"({"workers": {"a": {"pid": -2147483649}}})",
        R"({"workers": {"a": {"pid": 1.5}}})",
        R"({"workers": {"a": {"pid": 1, "replPid": "2"}}})",
        R"({"workers": {"a": {"pid": 1, "cwd": 5}}})",
        R"({"workers": {"a": {"pid": 1, "dispatch": "seed"}}})",
        R"({"workers": {"a": {"pid": 1, "dispatch": {"seed": 3}}}})",
        R"({"workers": {"a": {"pid": 1, "dispatch": {"seed": {"name": 4}}}}})",
        R"({"Workers": {"a": {"pid": 1}}})",
        R"({"workers": {"a": {"PID": 1}}})",
    };
    for (const char* roster : rosters) {
        TempDir home;
        home.write(".claude/daemon/roster.json", roster);
        EXPECT_TRUE(ClaudeRoster::load(home.str()).empty()) << roster;
        // The same text given straight to parse must throw, here with a callback that never finds
        // a state file.
        EXPECT_THROW(ClaudeRoster::parse(roster, [](const std::string&) { return false; }), json::Error)
            << roster;
    }
}

TEST(ClaudeRoster, SessionIdThatLeavesTheJobsFolderIsMalformed) {
    // Each id would point the state-file test at an existing file outside its own job folder.
    for (const char* key : {"..", ".", "../../secret", "a/b", "/etc"}) {
        TempDir home;
        // These files sit where the bad ids would lead: ".." reaches .claude/state.json, "."
        // reaches .claude/jobs/state.json and "a/b" reaches .claude/jobs/a/b/state.json. An id
        // that was used instead of rejected would find a file and report a prompt.
        home.write(".claude/state.json", "");
        home.write(".claude/jobs/state.json", "");
        home.write(".claude/jobs/a/b/state.json", "");
        home.write("secret/state.json", "");
        std::string roster =
            json::compact(json::Value{{"workers", {{"ok", {{"pid", 7}}}, {key, {{"pid", 8}}}}}});
        home.write(".claude/daemon/roster.json", roster);
        EXPECT_TRUE(ClaudeRoster::load(home.str()).empty()) << key;

        bool asked = false;
        EXPECT_THROW(ClaudeRoster::parse(roster,
                                         [&](const std::string&) {
                                             asked = true;
                                             return false;
                                         }),
                     json::Error)
            << key;
        // parse must throw without calling the callback even once.
        EXPECT_FALSE(asked) << key;
    }
}

TEST(ClaudeRoster, ParseAsksForEachSessionsPrompt) {
    // The callback receives the worker's key and answers true only for "y", so hasPrompt must
    // follow that answer for each session.
    auto sessions = ClaudeRoster::parse(R"({"workers": {"x": {"pid": 1}, "y": {"pid": 2}}})",
                                        [](const std::string& key) { return key == "y"; });
    ASSERT_EQ(sessions.size(), 2u);
    for (const auto& session : sessions)
        EXPECT_EQ(session.hasPrompt, session.shortID == "y");
}

} // namespace
} // namespace pelmora
