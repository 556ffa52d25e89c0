/*
 * Checks the text and figure helpers behind the project rows without any widgets. Each test builds
 * ProcRow, ProjectGroup, BranchStatus and Container values with the small builders below. It then
 * compares what the ProjectRows functions return against fixed English strings. The builders fill
 * only the fields a test looks at, and everything else keeps its default. running and parked are
 * compared as whole structs, so a new field in Running or Parked needs its expected value set here
 * as well.
 */
#include "app/ui/projects/ProjectRows.h"
#include "support/Dates.h"
#include "support/Locales.h"
#include "support/Units.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using namespace ProjectRows;

using testing::english;
using testing::MiB;
using testing::now;

// Unused since defaults to the shared now, so a row built without a date reads as just used.
ProcRow projectRow(std::int32_t pid, std::vector<std::string> args = {}, std::uint64_t footprint = 0,
                   double cpu = 0, Date unusedSince = now) {
    ProcRow r;
    r.sample.pid = pid;
    r.sample.args = std::move(args);
    r.sample.footprint = footprint;
    r.cpuPercent = cpu;
    r.unusedSince = unusedSince;
    return r;
}

ProjectGroup projectGroup(std::string root, std::vector<ProcRow> rows) {
    ProjectGroup g;
    g.root = std::move(root);
    g.rows = std::move(rows);
    return g;
}

BranchStatus branch(std::optional<std::string> name, bool deleted, bool remoteGone) {
    BranchStatus s;
    s.state.branch = std::move(name);
    s.state.deleted = deleted;
    s.remoteGone = remoteGone;
    return s;
}

Container container(std::string id, std::optional<std::string> folder) {
    // The id fills both of the first two fields, and a container whose folder is nullopt lies
    // inside no project.
    return Container{id, id, std::move(folder)};
}

TEST(ProjectRows, DetailsCountProcessesContainersAndPorts) {
    struct Case {
        std::size_t processes;
        std::vector<int> ports;
        std::size_t containers;
        const char* expected;
    };
    // The cases trace the wording. A count of one is singular. Containers appear only when there
    // are any. One port is named alone, two are joined with "and", and three or more form a list
    // with a serial comma.
    const Case cases[] = {
        {1, {}, 0, "1 process"},
        {2, {}, 0, "2 processes"},
        {1, {}, 1, "1 process, 1 container"},
        {2, {5173}, 0, "2 processes, port 5173"},
        {3, {3000, 3001}, 2, "3 processes, 2 containers, ports 3000 and 3001"},
        {4, {3000, 3001, 12345}, 0, "4 processes, ports 3000, 3001, and 12345"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(details(c.processes, c.ports, c.containers, english), c.expected) << c.expected;
}

TEST(ProjectRows, PortsOfAllProcessesOnceAndAscending) {
    auto g = projectGroup("/home/u/shop", {projectRow(10), projectRow(11), projectRow(12)});
    // Pid 99 is not in the group, so 8080 is dropped. 3000 comes from both pid 10 and pid 11 but
    // is listed once, and the result is sorted, so {3001, 3000} becomes {3000, 3001}.
    EXPECT_EQ(ports(g, {{10, {3001, 3000}}, {11, {3000}}, {99, {8080}}}), (std::vector<int>{3000, 3001}));
    // A process with an empty port list and an empty map both give no ports.
    EXPECT_EQ(ports(g, {{12, {}}}), std::vector<int>{});
    EXPECT_EQ(ports(g, {}), std::vector<int>{});
}

TEST(ProjectRows, BadgeAndBranchNameFollowTheBranchEntry) {
    struct Case {
        const char* name;
        std::optional<BranchStatus> entry;
        std::optional<std::string> shownBranch;
        Badge badge;
        const char* text;
    };
    // A deleted branch outranks a gone remote. The flags still set the badge when no branch name
    // is known, while the shown branch stays empty.
    const Case cases[] = {
        {"no entry", std::nullopt, std::nullopt, Badge::none, ""},
        {"on a branch", branch("main", false, false), "main", Badge::none, ""},
        {"detached", branch(std::nullopt, false, false), std::nullopt, Badge::none, ""},
        {"merged", branch("topic", false, true), "topic", Badge::remoteGone,
         "Remote branch gone, probably merged"},
        {"deleted", branch("old", true, false), "old", Badge::branchDeleted, "Branch deleted, safe to stop"},
        {"deleted wins", branch("old", true, true), "old", Badge::branchDeleted,
         "Branch deleted, safe to stop"},
        {"flags without a name", branch(std::nullopt, false, true), std::nullopt, Badge::remoteGone,
         "Remote branch gone, probably merged"},
    };
    const std::string root = "/home/u/shop";
    for (const auto& c : cases) {
        // Every case also adds an entry for "/home/u/shop2", which starts with the same text as
        // the root and carries both flags. The expected results show that only the exact root's
        // entry is used.
        std::map<std::string, BranchStatus> branches;
        if (c.entry)
            branches[root] = *c.entry;
        // Another project's entry says nothing about this one.
        branches["/home/u/shop2"] = branch("elsewhere", true, true);
        auto figures = running(projectGroup(root, {projectRow(1)}), branches, {}, {}, now, english);
        EXPECT_EQ(figures.branch, c.shownBranch) << c.name;
        EXPECT_EQ(figures.badge, c.badge) << c.name;
        EXPECT_EQ(badgeText(figures.badge), c.text) << c.name;
    }
}

TEST(ProjectRows, CpuReadsIdleBelowATenthOfACore) {
    struct Case {
        double percent;
        const char* expected;
    };
    // The cutoff is ten percent of one core: 9.9 reads Idle and 10 reads 0.1 cores. One hundred
    // percent is one core, so 250 gives 2.5 cores.
    const Case cases[] = {
        {0, "Idle"}, {9.9, "Idle"}, {10, "0.1 cores"}, {100, "1 core"}, {250, "2.5 cores"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cpu(c.percent, english), c.expected) << c.percent;
}

TEST(ProjectRows, ARunningRowSumsItsProcesses) {
    auto g = projectGroup("/home/u/code/shop", {projectRow(10, {}, 60 * MiB, 6, now - 7200),
                                                projectRow(11, {}, 40 * MiB, 5, now - 3660),
                                                projectRow(12, {}, 0, 0, now - 86400)});
    // Only c1, inside the root, and c4, the root itself, belong to shop. c2 shares the text
    // "/home/u/code/shop" but is another folder, and c3 has no folder, so the details say 2
    // containers.
    std::vector<Container> containers = {container("c1", "/home/u/code/shop/db"),
                                         container("c2", "/home/u/code/shopping"),
                                         container("c3", std::nullopt), container("c4", "/home/u/code/shop")};
    // Memory sums 60 + 40 + 0 MiB to 100 MB. CPU sums 6 + 5 + 0 to 11 percent, which is above the
    // cutoff and shows as 0.1 cores. Only pid 10 listens, on 5173.
    auto figures = running(g, {}, containers, {{10, {5173}}}, now, english);
    Running expected;
    expected.folder = "shop";
    expected.details = "3 processes, 2 containers, port 5173";
    expected.memory = "100 MB";
    expected.cpu = "0.1 cores";
    // The most recently used process counts.
    expected.unused = "1h 1m";
    // Pid 11, used 3660 seconds ago, is more recent than 7200 and 86400 seconds ago, so unused
    // reads 1h 1m.
    EXPECT_EQ(figures, expected);
}

TEST(ProjectRows, LastUsedWithoutProcessesIsNow) {
    // A group with no rows falls back to the now passed in. Otherwise the latest date wins, here
    // now - 10 over now - 50.
    EXPECT_EQ(lastUsed(projectGroup("/a", {}), now), now);
    EXPECT_EQ(
        lastUsed(projectGroup("/a", {projectRow(1, {}, 0, 0, now - 50), projectRow(2, {}, 0, 0, now - 10)}),
                 now),
        now - 10);
}

TEST(ProjectRows, FootersAndSubtitle) {
    EXPECT_EQ(leftOut(0), "");
    // Zero and negative counts both give an empty footer.
    EXPECT_EQ(leftOut(-1), "");
    EXPECT_EQ(leftOut(1),
              "1 process from AI agents, Claude sessions or user services is left out, so Stop and "
              "Park never touch them.");
    EXPECT_EQ(leftOut(3),
              "3 processes from AI agents, Claude sessions or user services are left out, so Stop "
              "and Park never touch them.");
    // The subtitle is empty at zero projects, singular at one and plural above.
    EXPECT_EQ(subtitle(0), "");
    EXPECT_EQ(subtitle(1), "1 project running");
    EXPECT_EQ(subtitle(12), "12 projects running");

    const std::string start =
        "Start Again runs each command with the folder and environment it had, and writes "
        "its output to ";
    struct Case {
        const char* logs;
        const char* home;
        std::string shown;
    };
    // The home prefix becomes ~ whether or not home ends in a slash, but only at a path boundary.
    // "/home/user2" begins with the text "/home/u" yet is shown in full.
    const Case cases[] = {
        {"/home/u/.local/state/Pelmora/logs", "/home/u", "~/.local/state/Pelmora/logs"},
        {"/home/u/.local/state/Pelmora/logs", "/home/u/", "~/.local/state/Pelmora/logs"},
        {"/var/state/Pelmora/logs", "/home/u", "/var/state/Pelmora/logs"},
        {"/home/user2/logs", "/home/u", "/home/user2/logs"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parkedFooter(c.logs, c.home), start + c.shown + ".") << c.logs;
}

TEST(ProjectRows, ConfirmationsNameTheFolderWhatStopsAndWhatStartsAgain) {
    EXPECT_EQ(stopTitle("/home/u/code/shop"), "Stop everything in shop?");
    // The folder name is the last path component, and a trailing slash does not leave it empty.
    EXPECT_EQ(parkTitle("/home/u/code/shop/"), "Park shop?");

    auto server = projectRow(10, {"node", "server.js"});
    auto vite = projectRow(11, {"/usr/bin/node", "node_modules/.bin/vite", "--port", "5173", "--host"});
    auto child = projectRow(12, {"esbuild", "--service"});
    struct Case {
        std::vector<ProcRow> rows;
        std::vector<ProcRow> roots;
        std::size_t containers;
        const char* expected;
    };
    // The process count comes from every row and the container count from the argument, but only
    // the roots' commands are named. So esbuild is counted but not named. Each named command keeps
    // at most its first three words, which cuts vite's "5173 --host", and two commands are joined
    // with "and".
    const Case cases[] = {
        {{server},
         {server},
         0,
         "Stops 1 process. Start Again runs node server.js in the same folder with the same "
         "environment."},
        {{server, vite, child},
         {server, vite},
         1,
         "Stops 3 processes and 1 container. Start Again runs node server.js and /usr/bin/node "
         "node_modules/.bin/vite --port in the same folder with the same environment."},
        {{vite, child},
         {vite},
         2,
         "Stops 2 processes and 2 containers. Start Again runs /usr/bin/node "
         "node_modules/.bin/vite --port in the same folder with the same environment."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parkMessage(projectGroup("/home/u/shop", c.rows), c.roots, c.containers, english),
                  c.expected);
}

TEST(ProjectRows, AParkedRowShowsEveryArgument) {
    ParkedProject project;
    project.root = "/home/u/code/shop";
    project.date = now - 300;
    ParkedCommand vite;
    vite.args = {"/usr/bin/node", "node_modules/.bin/vite", "--port", "5173", "--host"};
    ParkedCommand nameless;
    // A command with no arguments stays in the list and is shown as an empty string.
    project.commands = {vite, nameless};

    struct Case {
        std::vector<std::string> containers;
        const char* expected;
    };
    // No containers gives empty text rather than "0 containers".
    const Case cases[] = {{{}, ""}, {{"c1"}, "1 container"}, {{"c1", "c2"}, "2 containers"}};
    for (const auto& c : cases) {
        project.containers = c.containers;
        Parked expected;
        expected.folder = "shop";
        expected.commands = {"/usr/bin/node node_modules/.bin/vite --port 5173 --host", ""};
        expected.containers = c.expected;
        // 300 seconds before now reads as 5 minutes ago.
        expected.parked = "Parked 5 minutes ago";
        EXPECT_EQ(parked(project, now, english), expected) << c.expected;
    }
}

} // namespace
} // namespace pelmora
