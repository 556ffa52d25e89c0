#include "core/suggestions/Advisor.h"
#include "core/suggestions/Simulators.h"
#include "core/text/Text.h"
#include "support/Dates.h"
#include "support/Locales.h"
#include "support/Units.h"
#include "support/Worlds.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace pelmora {
namespace {

using namespace testing;
using Kind = Suggestion::Kind;
using Pids = std::vector<std::int32_t>;

const std::string site = "/home/me/site";
const std::string simulatorUDID = "5A3B1C2D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

// A command started from a terminal (pid 400) a day ago, holding 10 MiB, in use now.
ProcRow command(std::int32_t pid, std::vector<std::string> args, std::optional<std::string> project = site) {
    std::string name(text::lastPathComponent(args.front()));
    auto row = proc(pid, 400, std::move(name), std::move(args));
    row.sample.startTime = now - 86400 + pid;
    row.sample.footprint = 10 * MiB;
    row.sample.compressed = 0;
    row.unusedSince = now;
    row.project = std::move(project);
    return row;
}

ProcRow vite(std::int32_t pid, std::string port = "5173") {
    return command(pid, {"node", site + "/node_modules/vite/bin/vite.js", "--port", port});
}

ProcRow app(std::int32_t pid, std::string bundleID, std::string desktopFile) {
    auto row = command(pid, {"/opt/" + desktopFile + "/" + desktopFile}, std::nullopt);
    row.bundleID = std::move(bundleID);
    row.appBundlePath = "/usr/share/applications/" + desktopFile + ".desktop";
    return row;
}

ProcRow with(ProcRow row, std::uint64_t footprint, double unusedFor = 0, std::int32_t ppid = -1) {
    row.sample.footprint = footprint;
    row.unusedSince = now - unusedFor;
    if (ppid >= 0)
        row.sample.ppid = ppid;
    return row;
}

// One call of the finder with everything it asks for scripted, and a record of what it asked.
struct FinderCall {
    Advisor advisor;
    SystemMemory memory;
    std::map<std::int32_t, std::vector<int>> ports;
    std::set<std::int32_t> launchd;
    std::optional<std::string> deviceName = "iPhone 16";
    std::vector<std::int32_t> portsAsked;
    std::vector<std::string> namesAsked;

    FinderCall() {
        memory.total = 64 * GiB;
        advisor.hybrid = true;
    }

    std::vector<Suggestion> run(const World& w, Date at = now) {
        portsAsked.clear();
        namesAsked.clear();
        return advisor.suggestions(
            w, memory, at,
            [&](std::int32_t pid) {
                portsAsked.push_back(pid);
                auto it = ports.find(pid);
                return it == ports.end() ? std::vector<int>{} : it->second;
            },
            english, launchd,
            [&](const std::string& device) {
                namesAsked.push_back(device);
                return deviceName;
            });
    }

    // Samples the rows every 300 s up to now, `change` updating them before each sample.
    void feed(std::vector<ProcRow>& rows, int samples,
              const std::function<void(std::vector<ProcRow>&, int)>& change) {
        for (int i = 0; i < samples; ++i) {
            change(rows, i);
            advisor.record(rows, now - 300.0 * (samples - 1 - i));
        }
    }
};

std::vector<std::string> idsOf(const std::vector<Suggestion>& suggestions) {
    std::vector<std::string> ids;
    for (const auto& s : suggestions)
        ids.push_back(s.id);
    return ids;
}

TEST(SuggestionFinder, LeavesAloneWhatIsNotTheUsersToStop) {
    auto mine = [](ProcRow row) { return with(std::move(row), 8 * GiB, 86400, 1); };
    auto system = mine(command(20, {"/usr/libexec/tracker-miner", "/home/me/site/db"}));
    system.sample.path = "/usr/libexec/tracker-miner";
    auto session = mine(vite(21));
    session.claudeSession = "ab12";
    auto front = mine(app(22, "org.example.Editor", "editor"));
    auto agent = mine(command(23, {"node", "/home/me/.local/bin/codex"}));
    auto foreign = mine(vite(24));
    foreign.sample.uid = 0;
    auto self = mine(vite(appPID));
    auto init = mine(vite(1));
    auto w = world({system, session, front, agent, foreign, self, init});
    w.frontmostBundleID = "org.example.Editor";

    FinderCall call;
    for (const auto& row : w.rows)
        call.ports[row.sample.pid] = {5173};
    call.memory.swapUsed = GiB;
    EXPECT_TRUE(call.run(w).empty());
    EXPECT_TRUE(call.run(world({})).empty());
    EXPECT_TRUE(call.portsAsked.empty());

    // The same agent inside an app is the app's, and is suggested.
    agent.bundleID = "org.example.Agent";
    agent.appBundlePath = "/usr/share/applications/agent.desktop";
    EXPECT_EQ(idsOf(call.run(world({agent}))), (std::vector<std::string>{"idle|app|org.example.Agent"}));
}

ProcRow launchdSim(std::int32_t pid) {
    auto row = command(pid,
                       {"launchd_sim", "/home/me/Library/Developer/CoreSimulator/Devices/" + simulatorUDID +
                                           "/data/var/run/launchd_bootstrap.plist"},
                       std::nullopt);
    row.sample.ppid = 1;
    return row;
}

TEST(SuggestionFinder, SimulatorIdleForAnHourWithEverythingItStarted) {
    auto sim = with(launchdSim(300), 100 * MiB, 7200);
    auto child = with(command(301, {"/sim/SpringBoard"}, std::nullopt), 200 * MiB, 3600, 300);
    auto grandchild = with(command(302, {"/sim/backboardd"}, std::nullopt), 300 * MiB, 9000, 301);
    auto foreign = with(command(303, {"/sim/root"}, std::nullopt), GiB, 9000, 300);
    foreign.sample.uid = 0;
    auto w = world({grandchild, sim, foreign, child, vite(304)});

    FinderCall call;
    auto found = call.run(w);
    ASSERT_EQ(found.size(), 1u);
    const auto& s = found[0];
    EXPECT_EQ(s.id, "simulator|" + simulatorUDID);
    EXPECT_EQ(s.kind, Kind::simulator);
    EXPECT_EQ(s.title, "iPhone 16");
    EXPECT_EQ(s.bundlePath, std::nullopt);
    EXPECT_EQ(s.pids, (Pids{300, 301, 302}));
    EXPECT_EQ(s.memory, 600 * MiB);
    EXPECT_EQ(s.evidence, "Its 3 processes have been idle for 1 hr.");
    EXPECT_EQ(s.action, RuleAction::terminate);
    EXPECT_EQ(s.rule, std::nullopt);
    EXPECT_EQ(call.namesAsked, (std::vector<std::string>{simulatorUDID}));

    call.deviceName = std::nullopt;
    EXPECT_EQ(call.run(w).at(0).title, "Simulator");

    // A minute of use in the last hour, or the Simulator in front: nothing, and no name is read.
    editRows(w, [&](auto& rows) { rows[3] = with(child, 200 * MiB, 3599, 300); });
    EXPECT_TRUE(call.run(w).empty());
    EXPECT_TRUE(call.namesAsked.empty());
    editRows(w, [&](auto& rows) { rows[3] = child; });
    w.frontmostBundleID = std::string(Simulators::bundleID);
    EXPECT_TRUE(call.run(w).empty());
}

TEST(SuggestionFinder, LeftRunningServerHasLostItsTerminalAndListens) {
    FinderCall call;
    call.ports = {{500, {5173}}, {501, {3000, 5173}}};
    auto orphan = with(vite(500), 100 * MiB, 3600, 1);
    auto twin = with(vite(501), 50 * MiB, 7200, 1);

    auto found = call.run(world({orphan}));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, "left|/home/me/site|vite.js");
    EXPECT_EQ(found[0].kind, Kind::leftRunning);
    EXPECT_EQ(found[0].title, "vite.js in site");
    EXPECT_EQ(found[0].evidence, "Its terminal is gone. Listening on port 5173, unused for 1 hr.");
    EXPECT_EQ(found[0].action, RuleAction::terminate);
    ASSERT_TRUE(found[0].rule);
    const auto& rule = *found[0].rule;
    EXPECT_EQ(rule.name, "Stop vite.js in site when its terminal is gone");
    EXPECT_TRUE(rule.enabled);
    EXPECT_TRUE(rule.dryRun);
    EXPECT_EQ(rule.target, RuleTarget::command({"vite.js"}));
    EXPECT_EQ(rule.unusedMinutes, 60);
    EXPECT_EQ(rule.memoryMB, std::nullopt);
    EXPECT_EQ(rule.onlyWhenTight, std::nullopt);
    EXPECT_EQ(rule.action, RuleAction::terminate);

    // Copies of one server are one finding, idle since the latest use of any of them.
    found = call.run(world({twin, orphan}));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].pids, (Pids{500, 501}));
    EXPECT_EQ(found[0].memory, 150 * MiB);
    EXPECT_EQ(found[0].evidence, "Its terminal is gone. Listening on ports 3000 and 5173, unused for 1 hr.");
    EXPECT_NE(found[0].rule->id, call.run(world({orphan})).at(0).rule->id);

    struct Case {
        const char* name;
        ProcRow row;
        std::set<std::int32_t> launchd;
        bool portsAsked;
    };
    auto noProject = orphan;
    noProject.project = std::nullopt;
    const Case cases[] = {
        {"a terminal still there", with(vite(500), 100 * MiB, 3600, 400), {}, false},
        {"a service's process", orphan, {500}, false},
        {"no project", noProject, {}, false},
        {"used 59 minutes ago", with(vite(500), 100 * MiB, 3599, 1), {}, false},
        {"listening on nothing", with(vite(502), 100 * MiB, 3600, 1), {}, true},
    };
    for (const auto& c : cases) {
        call.launchd = c.launchd;
        EXPECT_TRUE(call.run(world({c.row})).empty()) << c.name;
        EXPECT_EQ(!call.portsAsked.empty(), c.portsAsked) << c.name;
    }
}

// Rows whose first one grew by `step` every 5 minutes for four hours after its first half hour, up to
// `endFootprint` now.
std::vector<ProcRow> grown(FinderCall& call, std::vector<ProcRow> rows, std::uint64_t endFootprint,
                           std::uint64_t step = 5 * MiB) {
    rows.front().sample.startTime = now - 1800 - 48 * 300;
    call.feed(rows, 49, [&](std::vector<ProcRow>& r, int i) {
        r.front().sample.footprint = endFootprint - static_cast<std::uint64_t>(48 - i) * step;
    });
    return rows;
}

// Rows whose processes each kept `cores` busy on performance cores over the last four CPU samples.
void keepBusy(FinderCall& call, std::vector<ProcRow>& rows, double cores) {
    call.feed(rows, 4, [&](std::vector<ProcRow>& r, int) {
        for (auto& row : r)
            row.sample.perfTimeNanos += static_cast<std::uint64_t>(cores * 300e9);
    });
}

TEST(SuggestionFinder, GrowingAppIsSuggestedWithAllItsProcesses) {
    FinderCall call;
    auto helper = with(app(601, "org.example.Editor", "editor"), 960 * MiB);
    auto rows = grown(call, {app(600, "org.example.Editor", "editor"), helper}, 540 * MiB);
    auto found = call.run(world(rows));
    ASSERT_EQ(found.size(), 1u);
    const auto& s = found[0];
    EXPECT_EQ(s.id, "growing|org.example.Editor");
    EXPECT_EQ(s.kind, Kind::growing);
    EXPECT_EQ(s.title, "editor");
    EXPECT_EQ(s.bundlePath, "/usr/share/applications/editor.desktop");
    EXPECT_EQ(s.pids, (Pids{600, 601}));
    EXPECT_EQ(s.targets(),
              (std::vector<ProcessTarget>{{600, rows[0].sample.startTime}, {601, rows[1].sample.startTime}}))
        << "each process with the start time it was found with";
    EXPECT_EQ(s.memory, 1500 * MiB);
    EXPECT_EQ(s.evidence, "Grew by 230 MB in 4 hr, about 60 MB an hour.");
    EXPECT_EQ(s.action, RuleAction::relaunch);
    ASSERT_TRUE(s.rule);
    EXPECT_EQ(s.rule->name, "Restart editor when it grows");
    EXPECT_EQ(s.rule->target, RuleTarget::app("org.example.Editor", "editor"));
    EXPECT_EQ(s.rule->action, RuleAction::relaunch);
    EXPECT_EQ(s.rule->memoryMB, 1536);
    EXPECT_EQ(s.rule->unusedMinutes, std::nullopt);
    EXPECT_TRUE(s.rule->enabled && s.rule->dryRun);

    // A process whose pid was taken by another one since is not judged by the old track.
    rows[0].sample.startTime = now - 60;
    EXPECT_TRUE(call.run(world(rows)).empty());
}

TEST(SuggestionFinder, GrowingCommandGetsAStopRuleAboveWhatItHolds) {
    FinderCall call;
    auto rows = grown(call, {command(700, {"node", site + "/scripts/build.js"})}, 2048 * MiB, 20 * MiB);
    auto found = call.run(world(rows));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, "growing|/home/me/site|build.js");
    EXPECT_EQ(found[0].title, "build.js in site");
    EXPECT_EQ(found[0].bundlePath, std::nullopt);
    EXPECT_EQ(found[0].action, RuleAction::terminate);
    ASSERT_TRUE(found[0].rule);
    EXPECT_EQ(found[0].rule->name, "Stop build.js in site when it grows");
    EXPECT_EQ(found[0].rule->target, RuleTarget::command({"build.js"}));
    EXPECT_EQ(found[0].rule->action, RuleAction::terminate);
    EXPECT_EQ(found[0].rule->memoryMB, 2560);
}

TEST(SuggestionFinder, DuplicateServersLeaveTheNewestRunning) {
    FinderCall call;
    call.ports = {{800, {5173}}, {801, {5174}}, {802, {5175}}, {803, {5176}}};
    // 802 started last.
    std::vector<ProcRow> copies{with(vite(802), 30 * MiB), with(vite(800), 10 * MiB),
                                with(vite(801), 20 * MiB)};
    copies[0].sample.startTime = now - 10;
    // Every copy is busy too, but each is claimed: the two to stop by the finding, the newest as the
    // one that stays.
    keepBusy(call, copies, 1);
    // 803 runs with other arguments.
    auto w = world(copies);
    editRows(w, [](auto& rows) { rows.push_back(vite(803, "4000")); });
    auto found = call.run(w);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, "duplicate|/home/me/site|vite.js");
    EXPECT_EQ(found[0].kind, Kind::duplicate);
    EXPECT_EQ(found[0].title, "vite.js in site");
    EXPECT_EQ(found[0].pids, (Pids{800, 801}));
    EXPECT_EQ(found[0].memory, 30 * MiB);
    EXPECT_EQ(found[0].evidence,
              "3 copies are running, on ports 5173, 5174, and 5175. The newest one stays.");
    EXPECT_EQ(found[0].rule, std::nullopt);

    // With only one of two copies listening there is nothing to stop.
    FinderCall oneListens;
    oneListens.ports = {{800, {5173}}};
    EXPECT_TRUE(oneListens.run(world({vite(800), vite(801)})).empty());
}

// A pre-forking server: a master and its workers, started with the same arguments, all holding the
// socket the master opened.
std::vector<ProcRow> gunicorn(std::int32_t master, std::int32_t parent, Date started) {
    std::vector<ProcRow> rows;
    for (std::int32_t pid = master; pid < master + 4; ++pid) {
        auto row = command(pid, {"/home/me/site/.venv/bin/python3", "/home/me/site/.venv/bin/gunicorn", "-w",
                                 "3", "app:app"});
        row.sample.ppid = pid == master ? parent : master;
        row.sample.startTime = started;
        rows.push_back(row);
    }
    return rows;
}

TEST(SuggestionFinder, PreForkingServerIsOneServer) {
    FinderCall call;
    for (std::int32_t pid = 900; pid < 904; ++pid)
        call.ports[pid] = {8000};
    for (std::int32_t pid = 910; pid < 914; ++pid)
        call.ports[pid] = {8001};

    auto one = gunicorn(900, 400, now - 3600);
    EXPECT_TRUE(call.run(world(one)).empty());
    EXPECT_EQ(call.portsAsked, (Pids{900}));

    // A second server of the same kind: the older one goes with its workers.
    auto two = one;
    for (auto& row : gunicorn(910, 400, now - 60))
        two.push_back(row);
    auto found = call.run(world(two));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, "duplicate|/home/me/site|gunicorn");
    EXPECT_EQ(found[0].pids, (Pids{900, 901, 902, 903}));
    EXPECT_EQ(found[0].memory, 40 * MiB);
    EXPECT_EQ(found[0].evidence, "2 copies are running, on ports 8000 and 8001. The newest one stays.");

    // A master whose terminal is gone is left running; its workers are not copies either.
    auto orphaned = gunicorn(900, 1, now - 3600);
    for (auto& row : orphaned)
        row.unusedSince = now - 3600;
    found = call.run(world(orphaned));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, Kind::leftRunning);
    EXPECT_EQ(found[0].pids, (Pids{900}));
}

TEST(SuggestionFinder, BusyBackgroundWorkIsWordedInCores) {
    struct Case {
        const char* name;
        ProcRow row;
        bool hybrid;
        double cores;
        const char* evidence;
    };
    auto orphan = with(command(1000, {"node", site + "/watch.js"}), 10 * MiB, 0, 1);
    auto noProject = orphan;
    noProject.project = std::nullopt;
    const Case cases[] = {
        {"a command", command(1000, {"node", site + "/watch.js"}), true, 0.5,
         "Used about 0.5 performance cores for the last 15 min."},
        {"no efficiency cores", command(1000, {"node", site + "/watch.js"}), false, 2.5,
         "Used about 2.5 cores for the last 15 min."},
        {"its terminal gone", orphan, true, 1,
         "Used about 1 performance core for the last 15 min. Its terminal is gone."},
        {"a parent of 1 but no project", noProject, true, 1,
         "Used about 1 performance core for the last 15 min."},
        {"an app unused for 15 minutes", with(app(1000, "org.example.Editor", "editor"), 10 * MiB, 900), true,
         1, "Used about 1 performance core for the last 15 min while in the background."},
        {"an app used 14 minutes ago", with(app(1000, "org.example.Editor", "editor"), 10 * MiB, 899), true,
         1, nullptr},
        {"a command under half a core", command(1000, {"node", site + "/watch.js"}), true, 0.49, nullptr},
    };
    for (const auto& c : cases) {
        FinderCall call;
        call.advisor.hybrid = c.hybrid;
        std::vector<ProcRow> rows{c.row};
        keepBusy(call, rows, c.cores);
        auto found = call.run(world(rows));
        if (!c.evidence) {
            EXPECT_TRUE(found.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.name;
        EXPECT_EQ(found[0].kind, Kind::busy) << c.name;
        EXPECT_EQ(found[0].evidence, c.evidence) << c.name;
        EXPECT_EQ(found[0].cpu, c.cores * 100) << c.name;
        EXPECT_EQ(found[0].action, c.row.bundleID ? RuleAction::relaunch : RuleAction::terminate) << c.name;
        EXPECT_EQ(found[0].rule, std::nullopt) << c.name;
    }
}

TEST(SuggestionFinder, BusyCommandsWithOneKeyKeepTheFirstInKeyOrder) {
    FinderCall call;
    std::vector<ProcRow> rows{with(command(99, {"node", site + "/watch.js"}), 50 * MiB),
                              command(100, {"node", site + "/watch.js"})};
    rows[0].sample.args.push_back("--poll");
    keepBusy(call, rows, 1);
    auto found = call.run(world(rows));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, "busy|/home/me/site|watch.js");
    EXPECT_EQ(found[0].pids, (Pids{100}));
}

TEST(SuggestionFinder, IdleMemoryAtItsLimits) {
    struct Case {
        const char* name;
        std::uint64_t memory;
        std::uint64_t compressed;
        double unusedFor;
        std::uint64_t swapUsed;
        Pressure pressure;
        std::optional<std::int64_t> ruleMinutes;
    };
    const Case cases[] = {
        {"mostly compressed while swapping", 500 * MiB, 300 * MiB, 2400, 1, Pressure::normal, 30},
        {"under pressure without swap", 500 * MiB, 300 * MiB, 2400, 0, Pressure::warning, 30},
        {"neither swapping nor pressed", 500 * MiB, 300 * MiB, 2400, 0, Pressure::normal, std::nullopt},
        {"256 MiB compressed", 512 * MiB, 256 * MiB, 1800, 1, Pressure::normal, 30},
        {"a byte less compressed", 512 * MiB - 2, 256 * MiB - 1, 1800, 1, Pressure::normal, std::nullopt},
        {"half an hour less a second", 500 * MiB, 300 * MiB, 1799, 1, Pressure::normal, std::nullopt},
        {"more than twice the compressed", 512 * MiB + 1, 256 * MiB, 1800, 1, Pressure::normal, std::nullopt},
        {"a 64th of the machine for two hours", GiB, 400 * MiB, 7200, 1, Pressure::normal, 120},
        {"a byte under a 64th", GiB - 1, 0, 7200, 1, Pressure::normal, std::nullopt},
        {"two hours less a second", GiB, 0, 7199, 1, Pressure::normal, std::nullopt},
    };
    for (const auto& c : cases) {
        FinderCall call;
        call.memory.total = 64 * GiB;
        call.memory.swapUsed = c.swapUsed;
        call.memory.pressure = c.pressure;
        // Two processes of one app, the one in use latest deciding the idle time.
        auto main =
            with(app(1100, "org.example.Editor", "editor"), c.memory - c.memory / 2, c.unusedFor + 600);
        main.sample.compressed = c.compressed / 2;
        auto helper = with(app(1101, "org.example.Editor", "editor"), c.memory / 2, c.unusedFor);
        helper.sample.compressed = c.compressed - c.compressed / 2;
        auto found = call.run(world({main, helper}));
        if (!c.ruleMinutes) {
            EXPECT_TRUE(found.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.name;
        EXPECT_EQ(found[0].id, "idle|app|org.example.Editor") << c.name;
        EXPECT_EQ(found[0].pids, (Pids{1100, 1101})) << c.name;
        EXPECT_EQ(found[0].memory, c.memory) << c.name;
        ASSERT_TRUE(found[0].rule) << c.name;
        EXPECT_EQ(found[0].rule->unusedMinutes, c.ruleMinutes) << c.name;
    }
}

TEST(SuggestionFinder, IdleEvidenceAndRule) {
    FinderCall call;
    call.memory.swapUsed = 1;
    auto editor = with(app(1100, "org.example.Editor", "editor"), 500 * MiB, 2400);
    editor.sample.compressed = 300 * MiB;
    auto server = with(command(1200, {"node", site + "/api.js"}), 2 * GiB, 3 * 3600 + 300);
    auto found = call.run(world({editor, server}));
    ASSERT_EQ(found.size(), 2u);

    EXPECT_EQ(found[0].id, "idle|/home/me/site|api.js");
    EXPECT_EQ(found[0].title, "api.js in site");
    EXPECT_EQ(found[0].evidence, "Unused for 3 hr, 5 min, using 2 GB.");
    EXPECT_EQ(found[0].action, RuleAction::terminate);
    EXPECT_EQ(found[0].rule->name, "Stop api.js in site when idle");
    EXPECT_EQ(found[0].rule->target, RuleTarget::command({"api.js"}));
    EXPECT_EQ(found[0].rule->unusedMinutes, 120);
    EXPECT_EQ(found[0].rule->memoryMB, std::nullopt);

    EXPECT_EQ(found[1].title, "editor");
    EXPECT_EQ(found[1].bundlePath, "/usr/share/applications/editor.desktop");
    EXPECT_EQ(found[1].evidence, "Unused for 40 min, with 300 MB of its 500 MB compressed.");
    EXPECT_EQ(found[1].action, RuleAction::relaunch);
    EXPECT_EQ(found[1].rule->name, "Restart editor when idle");
    EXPECT_EQ(found[1].rule->target, RuleTarget::app("org.example.Editor", "editor"));
    EXPECT_EQ(found[1].rule->action, RuleAction::relaunch);
    EXPECT_EQ(found[1].rule->unusedMinutes, 30);
}

TEST(SuggestionFinder, AppsGoByTheNameTheirEntryGives) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> appName;
        const char* title;
    };
    const Case cases[] = {
        {"the entry's name",
         [](const std::string& path) { return path.ends_with("/slack.desktop") ? "Slack" : "?"; }, "Slack"},
        {"an entry without a name", [](const std::string&) { return std::string(); }, "slack"},
        {"no way to read entries", nullptr, "slack"},
    };
    for (const auto& c : cases) {
        const std::string title = c.title;
        FinderCall growing;
        growing.advisor.appName = c.appName;
        auto rows = grown(growing, {app(600, "com.slack.Slack", "slack")}, 540 * MiB);
        auto found = growing.run(world(rows));
        ASSERT_EQ(found.size(), 1u) << c.name;
        EXPECT_EQ(found[0].title, title) << c.name;
        EXPECT_EQ(found[0].rule->name, "Restart " + title + " when it grows") << c.name;
        EXPECT_EQ(found[0].rule->target, RuleTarget::app("com.slack.Slack", title)) << c.name;

        FinderCall idle;
        idle.advisor.appName = c.appName;
        found = idle.run(world({with(app(601, "com.slack.Slack", "slack"), 2 * GiB, 86400)}));
        ASSERT_EQ(found.size(), 1u) << c.name;
        EXPECT_EQ(found[0].title, title) << c.name;
        EXPECT_EQ(found[0].rule->name, "Restart " + title + " when idle") << c.name;
        EXPECT_EQ(found[0].rule->target, RuleTarget::app("com.slack.Slack", title)) << c.name;

        FinderCall busy;
        busy.advisor.appName = c.appName;
        std::vector<ProcRow> busyRows{with(app(602, "com.slack.Slack", "slack"), 10 * MiB, 3600)};
        keepBusy(busy, busyRows, 1);
        found = busy.run(world(busyRows));
        ASSERT_EQ(found.size(), 1u) << c.name;
        EXPECT_EQ(found[0].title, title) << c.name;
    }
}

TEST(SuggestionFinder, ChromesFindingsAboutMemoryMentionMemorySaver) {
    const std::string note =
        " Chrome's Memory Saver (Settings > Performance) discards inactive tabs without a restart.";
    for (std::string id : {"com.google.Chrome", "google-chrome"}) {
        FinderCall call;
        auto chrome = with(app(1300, id, "google-chrome"), 2 * GiB, 86400);
        auto found = call.run(world({chrome}));
        ASSERT_EQ(found.size(), 1u) << id;
        EXPECT_EQ(found[0].evidence, "Unused for 1 day, using 2 GB." + note) << id;

        std::vector<ProcRow> rows{with(app(1300, id, "google-chrome"), 10 * MiB, 3600)};
        keepBusy(call, rows, 1);
        found = call.run(world(rows));
        ASSERT_EQ(found.size(), 1u) << id;
        EXPECT_EQ(found[0].kind, Kind::busy) << id;
        EXPECT_FALSE(found[0].evidence.ends_with(note)) << id;
    }
    FinderCall call;
    auto rows = grown(call, {app(1300, "com.google.Chrome", "google-chrome")}, 540 * MiB);
    auto found = call.run(world(rows));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].evidence.ends_with(note));
}

TEST(SuggestionFinder, EachProcessBelongsToTheFirstFindingThatNamesIt) {
    FinderCall call;
    call.memory.swapUsed = 1;
    call.ports = {{1400, {5173}}, {1401, {5173}}};
    // A server left running that also grows, idles and keeps a core busy; a busy twin of it in the
    // same project; an app of which one process grows and another idles.
    auto server = with(vite(1400), 4 * GiB, 7200, 1);
    auto twin = with(vite(1401), 4 * GiB, 7200);
    auto editor = with(app(1500, "org.example.Editor", "editor"), 540 * MiB, 7200);
    auto editorHelper = with(app(1501, "org.example.Editor", "editor"), 4 * GiB, 7200);
    std::vector<ProcRow> rows{server, twin, editor, editorHelper};
    rows[0].sample.startTime = now - 1800 - 48 * 300;
    rows[2].sample.startTime = now - 1800 - 48 * 300;
    call.feed(rows, 49, [&](std::vector<ProcRow>& r, int i) {
        for (auto* row : {&r[0], &r[2]})
            row->sample.footprint = 540 * MiB - static_cast<std::uint64_t>(48 - i) * 5 * MiB;
        for (auto& row : r)
            row.sample.perfTimeNanos += 300'000'000'000;
    });
    rows[0].sample.footprint = 4 * GiB;

    auto found = call.run(world(rows));
    ASSERT_EQ(idsOf(found),
              (std::vector<std::string>{"growing|org.example.Editor", "left|/home/me/site|vite.js",
                                        "busy|/home/me/site|vite.js"}));
    EXPECT_EQ(found[0].pids, (Pids{1500, 1501}));
    EXPECT_EQ(found[1].pids, (Pids{1400}));
    // With the server claimed the twin is no duplicate; its busy finding then claims it before the
    // idle kind, which would name it together with the server.
    EXPECT_EQ(found[2].pids, (Pids{1401}));

    // One claimed process of an app takes the whole app out of the idle kind.
    call.ports.clear();
    auto idleApp = with(app(1601, "org.example.Idle", "idle"), 4 * GiB, 7200);
    auto sim = with(launchdSim(1602), 100 * MiB, 7200);
    auto simApp = with(app(1603, "org.example.Idle", "idle"), 100 * MiB, 7200, 1602);
    found = call.run(world({idleApp, sim, simApp}));
    EXPECT_EQ(idsOf(found), (std::vector<std::string>{"simulator|" + simulatorUDID}));
}

TEST(SuggestionFinder, LargestMemoryFirstAndFindingOrderAmongEquals) {
    FinderCall call;
    call.memory.swapUsed = 1;
    call.ports = {{1700, {3000}}};
    auto sim = with(launchdSim(1701), GiB, 7200);
    auto left = with(command(1700, {"node", site + "/server.js"}), GiB, 7200, 1);
    auto big = with(command(1702, {"node", site + "/big.js"}), 2 * GiB, 7200);
    auto found = call.run(world({big, left, sim}));
    EXPECT_EQ(idsOf(found),
              (std::vector<std::string>{"idle|/home/me/site|big.js", "simulator|" + simulatorUDID,
                                        "left|/home/me/site|server.js"}));
}

} // namespace
} // namespace pelmora
