#include "core/projects/Projects.h"

#include "support/Worlds.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pelmora {
namespace {

using namespace testing;

const std::string P = "/home/me/src/p";
const std::string Q = "/home/me/src/q";

ProcRow in(const std::string& root, ProcRow row) {
    row.project = root;
    return row;
}

ProcRow ofUser(std::uint32_t uid, ProcRow row) {
    row.sample.uid = uid;
    return row;
}

ProcRow at(std::string path, ProcRow row) {
    row.sample.path = std::move(path);
    return row;
}

ProcRow sized(std::uint64_t mib, ProcRow row) {
    row.sample.footprint = mib * MiB;
    return row;
}

std::vector<std::int32_t> pids(const std::vector<ProcRow>& rows) {
    std::vector<std::int32_t> out;
    for (const auto& row : rows)
        out.push_back(row.sample.pid);
    return out;
}

// What grouping makes of one process.
constexpr const char* listed = "listed";
constexpr const char* leftAlone = "left alone";
constexpr const char* ignored = "ignored";

TEST(ProjectsGroups, WhatBecomesOfOneProcess) {
    struct Case {
        const char* what;
        ProcRow row; // pid 60 unless said otherwise
        std::vector<ProcRow> others;
        std::set<std::int32_t> launchd;
        const char* fate;
    };
    ProcRow infrastructure = in(P, proc(60, 1, "xdg-portal"));
    infrastructure.sample.desktopInfrastructure = true;
    ProcRow labelled = in(P, proc(60, 40, "node", {"node", "server.js"}));
    labelled.claudeSession = "ab12";
    const Case cases[] = {
        {"a server run from a shell", in(P, proc(60, 40, "node")), {proc(40, 1, "zsh")}, {}, listed},
        {"outside any project", proc(60, 40, "node"), {}, {}, ignored},
        {"another user's", in(P, ofUser(0, proc(60, 1, "node"))), {}, {}, ignored},
        {"init", in(P, proc(1, 0, "node")), {}, {}, ignored},
        {"this application", in(P, proc(appPID, 1, "pelmora")), {}, {}, ignored},
        {"a system daemon", in(P, at("/usr/libexec/tracker", proc(60, 1, "tracker"))), {}, {}, ignored},
        {"desktop infrastructure", infrastructure, {}, {}, ignored},
        {"a runtime the distribution ships", in(P, at("/usr/bin/node", proc(60, 1, "node"))), {}, {}, listed},
        {"a program from /opt", in(P, at("/opt/homebrew/bin/ruby", proc(60, 1, "ruby"))), {}, {}, listed},
        {"a shell in capitals", in(P, proc(60, 1, "Zsh")), {}, {}, ignored},
        {"a multiplexer in capitals", in(P, proc(60, 1, "TMUX")), {}, {}, ignored},
        {"an editor", in(P, proc(60, 1, "vim")), {}, {}, ignored},
        {"run from an editor through shells",
         in(P, proc(60, 41, "node")),
         {proc(41, 40, "bash"), proc(40, 30, "sh"), proc(30, 1, "NVIM")},
         {},
         ignored},
        {"run from an editor through another user's process",
         in(P, proc(60, 45, "node")),
         {ofUser(0, at("/usr/bin/sudo", proc(45, 30, "sudo"))), proc(30, 1, "hx")},
         {},
         ignored},
        {"an editor as init is never looked at", in(P, proc(60, 1, "node")), {proc(1, 0, "vim")}, {}, listed},
        {"parent gone", in(P, proc(60, 777, "node")), {}, {}, listed},
        {"parents in a loop",
         in(P, proc(60, 41, "node")),
         {proc(41, 42, "a"), proc(42, 41, "b")},
         {},
         listed},
        {"a service in a loop of parents",
         in(P, proc(60, 41, "node")),
         {proc(41, 42, "a"), proc(42, 41, "b")},
         {42},
         leftAlone},
        {"two parents with one pid: the first counts",
         in(P, proc(60, 30, "node")),
         {proc(30, 1, "nvim"), proc(30, 1, "bash")},
         {},
         ignored},
        {"two parents with one pid: the first counts, again",
         in(P, proc(60, 30, "node")),
         {proc(30, 1, "bash"), proc(30, 1, "nvim")},
         {},
         listed},
        {"a Claude Code session's process", labelled, {}, {}, leftAlone},
        {"an agent by name", in(P, proc(60, 40, "Aider")), {}, {}, leftAlone},
        {"an agent as a script",
         in(P, proc(60, 40, "node", {"node", "/opt/codex/bin/codex.js"})),
         {},
         {},
         leftAlone},
        {"an agent run from an editor", in(P, proc(60, 30, "codex")), {proc(30, 1, "nvim")}, {}, ignored},
        {"a service itself", in(P, proc(60, 1, "postgres")), {}, {60}, leftAlone},
        {"started by a service", in(P, proc(60, 40, "node")), {proc(40, 1, "runner")}, {40}, leftAlone},
        {"no services known", in(P, proc(60, 40, "node")), {proc(40, 1, "runner")}, {}, listed},
        {"init as a service is never looked at", in(P, proc(60, 1, "node")), {}, {1}, listed},
        {"a shell of a service", in(P, proc(60, 1, "bash")), {}, {60}, ignored},
    };
    for (const auto& c : cases) {
        // A server that is always listed keeps the project's group in being.
        std::vector<ProcRow> rows{in(P, proc(50, 1, "server"))};
        rows.insert(rows.end(), c.others.begin(), c.others.end());
        rows.push_back(c.row);
        auto groups = Projects::groups(world(rows), c.launchd);
        ASSERT_EQ(groups.size(), 1u) << c.what;
        const auto& group = groups.front();
        EXPECT_EQ(group.root, P) << c.what;
        bool isListed = std::ranges::any_of(group.rows, [&](const ProcRow& row) { return row == c.row; });
        EXPECT_STREQ(isListed ? listed : group.leftAlone == 1 ? leftAlone : ignored, c.fate) << c.what;
    }
}

TEST(ProjectsGroups, GroupsComeLargestFirstWithRowsByPid) {
    // Project Q's listed rows hold 90 MiB, P's 80 MiB; R's huge agent is left alone and adds nothing.
    const std::string R = "/home/me/src/r";
    World w = world({
        sized(30, in(P, proc(72, 1, "worker"))),
        sized(50, in(P, proc(70, 1, "server"))),
        sized(90, in(Q, proc(80, 1, "server"))),
        sized(10, in(R, proc(90, 1, "server"))),
        sized(4000, in(R, proc(91, 1, "codex"))),
        sized(4000, in("/home/me/src/agents", proc(95, 1, "claude"))),
        in(Q, proc(81, 1, "gemini")),
        in(Q, proc(82, 1, "goose")),
    });
    auto groups = Projects::groups(w, {});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].root, Q);
    EXPECT_EQ(pids(groups[0].rows), (std::vector<std::int32_t>{80}));
    EXPECT_EQ(groups[0].leftAlone, 2);
    EXPECT_EQ(groups[1].root, P);
    EXPECT_EQ(pids(groups[1].rows), (std::vector<std::int32_t>{70, 72}));
    EXPECT_EQ(groups[1].leftAlone, 0);
    EXPECT_EQ(groups[2].root, R);
    EXPECT_EQ(groups[2].leftAlone, 1);
    // The rows are the world's rows as they stand.
    EXPECT_EQ(groups[1].rows[1], w.rows[0]);

    EXPECT_TRUE(Projects::groups(world({}), {}).empty());
    EXPECT_TRUE(Projects::groups(world({proc(70, 1, "server"), proc(71, 70, "worker")}), {}).empty());
}

TEST(ProjectsGroups, TerminalEditorAgentAndServiceSideBySide) {
    World w = world({
        in(P, proc(100, 1, "zsh")),
        sized(300, in(P, proc(101, 100, "node"))),
        sized(200, in(P, proc(102, 101, "node"))),
        in(P, proc(103, 100, "claude")),
        in(P, proc(104, 100, "nvim")),
        in(P, proc(105, 104, "node")),
        in(P, proc(106, 1, "postgres")),
        sized(50, in(Q, proc(200, 1, "python"))),
    });
    auto groups = Projects::groups(w, {106});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].root, P);
    EXPECT_EQ(pids(groups[0].rows), (std::vector<std::int32_t>{101, 102}));
    EXPECT_EQ(groups[0].leftAlone, 2);
    EXPECT_EQ(groups[1].root, Q);
    EXPECT_EQ(pids(groups[1].rows), (std::vector<std::int32_t>{200}));
    EXPECT_EQ(groups[1].leftAlone, 0);
    EXPECT_EQ(pids(Projects::roots(groups[0].rows, w)), (std::vector<std::int32_t>{101}));
}

TEST(ProjectsRoots, TopsOfTheTreesSeenThroughUnlistedProcesses) {
    struct Case {
        const char* what;
        std::vector<ProcRow> rows;
        std::vector<ProcRow> others;
        std::vector<std::int32_t> roots;
    };
    const Case cases[] = {
        {"parents among the rows", {proc(10, 1, "a"), proc(11, 10, "b"), proc(12, 5, "c")}, {}, {10, 12}},
        {"no rows", {}, {}, {}},
        {"in the given order", {proc(30, 1, "a"), proc(20, 1, "b")}, {}, {30, 20}},
        {"its own parent", {proc(13, 13, "a"), proc(14, 1, "b")}, {}, {14}},
        {"a package runner's shell between runner and server",
         {proc(101, 100, "npm"), proc(103, 102, "node"), proc(104, 103, "esbuild")},
         {proc(100, 90, "zsh"), proc(102, 101, "sh", {"sh", "-c", "vite"}), proc(90, 1, "terminal")},
         {101}},
        {"two shells between runner and server",
         {proc(101, 100, "yarn"), proc(104, 103, "next-server")},
         {proc(102, 101, "sh"), proc(103, 102, "bash")},
         {101}},
        {"servers in two terminals of one emulator",
         {proc(101, 100, "vite"), proc(201, 200, "api")},
         {proc(100, 90, "zsh"), proc(200, 90, "zsh"), proc(90, 1, "terminal")},
         {101, 201}},
        {"two servers from one shell",
         {proc(101, 100, "vite"), proc(102, 100, "api")},
         {proc(100, 1, "zsh")},
         {101, 102}},
        {"through another user's process",
         {proc(80, 1, "make"), proc(82, 81, "server")},
         {ofUser(0, proc(81, 80, "sudo"))},
         {80}},
        {"unlisted parents in a loop", {proc(60, 41, "a")}, {proc(41, 42, "b"), proc(42, 41, "c")}, {60}},
        {"parent gone", {proc(70, 777, "a")}, {}, {70}},
    };
    for (const auto& c : cases) {
        auto rows = c.rows;
        rows.insert(rows.end(), c.others.begin(), c.others.end());
        EXPECT_EQ(pids(Projects::roots(c.rows, world(rows))), c.roots) << c.what;
    }
}

TEST(ProjectsRoots, ParkingAProjectStartsEachServerOnce) {
    // One terminal runs `npm run dev`, which starts vite through `sh -c`; another runs an API server.
    World w = world({
        proc(90, 1, "terminal"),
        in(P, proc(100, 90, "zsh")),
        in(P, at("/usr/bin/node", proc(101, 100, "npm run dev", {"npm", "run", "dev"}))),
        in(P, proc(102, 101, "sh", {"sh", "-c", "vite"})),
        in(P, at("/usr/bin/node", proc(103, 102, "node", {"node", P + "/node_modules/.bin/vite"}))),
        in(P, proc(104, 103, "esbuild", {P + "/node_modules/@esbuild/linux-x64/bin/esbuild"})),
        in(P, proc(200, 90, "bash")),
        in(P, at("/usr/bin/python3", proc(201, 200, "python3", {"python3", "-m", "uvicorn", "api:app"}))),
    });
    auto groups = Projects::groups(w, {});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(pids(groups[0].rows), (std::vector<std::int32_t>{101, 103, 104, 201}));
    EXPECT_EQ(pids(Projects::roots(groups[0].rows, w)), (std::vector<std::int32_t>{101, 201}));
}

} // namespace
} // namespace pelmora
