/*
 * Checks the fixed demo world that Demo::state builds from a given time, home folder and user id:
 * its process rows, per-process and machine history, minute-by-minute moments, holders, rules,
 * activity log and project data. The fixture builds one world for the whole suite, and each TEST_F
 * only reads it. The helpers find a row by pid, a moment by minutes before now and a holder by
 * key. The plain TESTs build their own worlds to check that the same inputs give the same world,
 * and that time, home and user carry through to everything derived from them.
 */
#include "app/demo/Demo.h"
#include "support/Units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelmora {
namespace {

using testing::MiB;
// Every row except pid 91000 is expected to carry this uid.
constexpr std::uint32_t user = 1000;
// Every expected date below is an offset in seconds from this moment.
const Date now{790'000'000};
const std::string home = "/home/ada";
const std::string atlas = home + "/Developer/atlas-web";
const std::string billing = home + "/Developer/billing-api";
const std::string mobile = home + "/Developer/mobile-app";
const std::string claude = home + "/.local/share/claude/versions/2.1.30";
const std::string chrome = "/usr/share/applications/com.google.Chrome.desktop";

class DemoWorldTest : public ::testing::Test {
protected:
    // Built once for the suite and shared, so a test that changed world would change what later
    // tests see.
    static void SetUpTestSuite() { world = new Demo::State(Demo::state(now, home, user)); }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }

    // Looks a row up by pid rather than by position, so tests stay independent of the row order
    // that TheRowsAreTheTableInItsOrder pins down; a missing pid throws instead of returning a
    // dangling reference.
    static const ProcRow& row(std::int32_t pid) {
        const auto& rows = world->snapshot.rows;
        auto found =
            std::find_if(rows.begin(), rows.end(), [&](const ProcRow& r) { return r.sample.pid == pid; });
        if (found == rows.end())
            throw std::runtime_error("no row " + std::to_string(pid));
        return *found;
    }
    // The moment m minutes before now.
    static const Moment& moment(int m) { return world->moments.at(world->moments.size() - 1 - m); }
    // Returns a pointer into moment.holders, or null when no holder has that key; callers treat
    // null as the process being absent at that minute.
    static const Holder* holder(const Moment& moment, const std::string& key) {
        for (const auto& h : moment.holders)
            if (h.key == key)
                return &h;
        return nullptr;
    }

    static Demo::State* world;
};

Demo::State* DemoWorldTest::world = nullptr;

TEST_F(DemoWorldTest, TheRowsAreTheTableInItsOrder) {
    struct Case {
        std::int32_t pid;
        std::int32_t ppid;
        std::string name;
        double mb;
        double compressedMB;
        double cpu;
        double unusedMinutes;
        double startedHours;
        // Bundle identifier, project or session, whichever the row has.
        std::string owner;
    };
    // Ordered exactly as Demo::state emits rows; the compressed column is 18 % of the footprint
    // for app rows and a fixed figure for the others.
    const std::vector<Case> cases{
        {90100, 1, "Google Chrome", 412, 412 * 0.18, 2.1, 0, 29, "com.google.Chrome"},
        {90101, 90100, "Google Chrome Helper (GPU)", 380, 380 * 0.18, 3.4, 0, 29, "com.google.Chrome"},
        {90102, 90100, "Google Chrome Helper (Renderer)", 640, 640 * 0.18, 1.8, 0, 29, "com.google.Chrome"},
        {90103, 90100, "Google Chrome Helper (Renderer)", 520, 520 * 0.18, 0.6, 0, 29, "com.google.Chrome"},
        {90104, 90100, "Google Chrome Helper (Renderer)", 410, 410 * 0.18, 0.3, 0, 29, "com.google.Chrome"},
        {90105, 90100, "Google Chrome Helper (Renderer)", 330, 330 * 0.18, 0.2, 0, 29, "com.google.Chrome"},
        {90106, 90100, "Google Chrome Helper (Renderer)", 220, 220 * 0.18, 0.1, 0, 29, "com.google.Chrome"},
        {90107, 90100, "Google Chrome Helper (Renderer)", 180, 180 * 0.18, 0, 0, 29, "com.google.Chrome"},
        {90108, 90100, "Google Chrome Helper", 140, 140 * 0.18, 0.2, 0, 29, "com.google.Chrome"},
        {90200, 1, "Slack", 260, 260 * 0.18, 0.2, 38, 15, "com.slack.Slack"},
        {90201, 90200, "Slack Helper (Renderer)", 690, 690 * 0.18, 0.3, 38, 15, "com.slack.Slack"},
        {90202, 90200, "Slack Helper (GPU)", 120, 120 * 0.18, 0, 38, 15, "com.slack.Slack"},
        {90203, 90200, "Slack Helper", 50, 50 * 0.18, 0, 38, 15, "com.slack.Slack"},
        {90300, 1, "OrbStack", 180, 180 * 0.18, 0.4, 0, 30, "dev.plomvex.MacVirt"},
        {90301, 90300, "OrbStack Helper", 2350, 2350 * 0.18, 17.6, 0, 30, "dev.plomvex.MacVirt"},
        {90400, 1, "MSTeams", 420, 420 * 0.18, 0.3, 125, 20, "com.microsoft.teams2"},
        {90401, 90400, "Microsoft Teams WebView", 610, 610 * 0.18, 0.2, 125, 20, "com.microsoft.teams2"},
        {90402, 90400, "Microsoft Teams WebView Helper", 290, 290 * 0.18, 0, 125, 20, "com.microsoft.teams2"},
        {90500, 1, "Xcode", 1150, 1150 * 0.18, 0, 1620, 28, "com.apple.dt.Xcode"},
        {90600, 1, "Spotify", 310, 310 * 0.18, 0.9, 64, 8, "com.spotify.Client"},
        {90601, 90600, "Spotify Helper (Renderer)", 140, 140 * 0.18, 0.2, 64, 8, "com.spotify.Client"},
        {90700, 1, "zed", 420, 420 * 0.18, 0.7, 6, 9, "dev.zed.Zed"},
        {90800, 1, "ghostty", 230, 230 * 0.18, 1.2, 1, 30, "com.quenbrisk.ghostty"},
        {90900, 1, "Mail", 280, 60, 0.1, 190, 30, "com.apple.mail"},
        {91000, 1, "WindowServer", 610, 0, 8.4, 0, 30, ""},
        {91010, 1, "postgres", 340, 90, 0.2, 240, 30, ""},
        {92000, 1, "node", 790, 120, 3.2, 0, 5, atlas},
        {92001, 92000, "esbuild", 92, 0, 0.6, 0, 5, atlas},
        {92010, 1, "node", 610, 240, 0, 112, 4.6, atlas},
        {92100, 1, "ruby", 640, 310, 0, 258, 27, billing},
        {92110, 1, "ruby", 410, 220, 0.1, 258, 27, billing},
        {92200, 1, "node", 510, 380, 0, 1570, 27, mobile},
        {93000, 1, "claude", 680, 40, 13.8, 0, 6.6, "Checkout flow refactor"},
        {93001, 93000, "node", 140, 0, 0.3, 0, 6.6, "Checkout flow refactor"},
        {93100, 1, "claude", 360, 0, 0, 22, 0.37, "Claude 4f2a, no prompt yet"},
    };
    const auto& rows = world->snapshot.rows;
    // The sizes must match first, because the loop indexes both vectors by the same i.
    ASSERT_EQ(rows.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const ProcRow& r = rows[i];
        const ProcSample& s = r.sample;
        SCOPED_TRACE(c.pid);
        EXPECT_EQ(s.pid, c.pid);
        EXPECT_EQ(s.ppid, c.ppid);
        EXPECT_EQ(s.name, c.name);
        // Megabytes are converted to bytes and truncated, so a fractional figure such as 412 *
        // 0.18 = 74.16 MiB must come out as the same truncated byte count.
        EXPECT_EQ(s.footprint, static_cast<std::uint64_t>(c.mb * MiB));
        EXPECT_EQ(s.compressed, static_cast<std::uint64_t>(c.compressedMB * MiB));
        EXPECT_EQ(r.cpuPercent, c.cpu);
        // The performance-core share is always 70 % of the row's CPU percent, e.g. 3.4 gives 2.38.
        EXPECT_DOUBLE_EQ(r.perfPercent, c.cpu * 0.7);
        // Zero minutes means the row counts as used right now; 38 minutes gives now - 2280
        // seconds.
        EXPECT_EQ(r.unusedSince, now - c.unusedMinutes * 60);
        // Fractional hours are allowed: 0.37 hours puts the start 1332 seconds before now.
        EXPECT_EQ(s.startTime, now - c.startedHours * 3600);
        EXPECT_EQ(s.uid, c.pid == 91000 ? 88u : user);
        // The cumulative counters are expected to add up to zero, so the demo carries no CPU time,
        // peak footprint or swap-ins.
        EXPECT_EQ(s.cpuTimeNanos + s.perfTimeNanos + s.peakFootprint + s.swapIns, 0u);
        // Picks bundle ID first, then project, then session, which gives a single owner string
        // only because the next check allows at most one of them to be set.
        std::string owner = r.bundleID.value_or(r.project.value_or(r.claudeSession.value_or("")));
        EXPECT_EQ(owner, c.owner);
        // Only a row of one kind: an app's, a project's or a session's.
        EXPECT_LE(int(r.bundleID.has_value()) + int(r.project.has_value()) + int(r.claudeSession.has_value()),
                  1);
        // A bundle path exists exactly when a bundle ID does, and it is derived from that ID.
        EXPECT_EQ(r.appBundlePath.has_value(), r.bundleID.has_value());
        if (r.bundleID) {
            EXPECT_EQ(*r.appBundlePath, "/usr/share/applications/" + *r.bundleID + ".desktop");
        }
    }
}

TEST_F(DemoWorldTest, PathsArgumentsAndFoldersAreThoseOfThisPlatform) {
    struct Case {
        std::int32_t pid;
        std::string path;
        std::vector<std::string> args;
        std::optional<std::string> cwd;
        bool system;
    };
    // Prefix under which the package-managed tools and their data live in the expected paths.
    const std::string brew = "/home/linuxbrew/.linuxbrew";
    // Covers a sample of rows; cwd is empty for the app and system rows and a project folder for
    // the development and agent rows.
    const std::vector<Case> cases{
        {90100, "/opt/google/chrome/Google Chrome", {"/opt/google/chrome/Google Chrome"}, {}, false},
        {90203, "/usr/lib/slack/Slack Helper", {"/usr/lib/slack/Slack Helper"}, {}, false},
        {90900, "/usr/libexec/Mail", {"/usr/libexec/Mail"}, {}, true},
        {91000, "/usr/lib/xorg/Xorg", {"/usr/lib/xorg/Xorg"}, {}, true},
        {91010, brew + "/opt/postgresql@16/bin/postgres", {"-D", brew + "/var/postgresql@16"}, {}, false},
        {92000,
         brew + "/bin/node",
         {"node", "node_modules/vite/bin/vite.js", "--port", "5173"},
         atlas,
         false},
        {92001, brew + "/bin/esbuild", {brew + "/bin/esbuild"}, atlas, false},
        {92010,
         brew + "/bin/node",
         {"node", "node_modules/.bin/storybook", "dev", "-p", "6006"},
         atlas,
         false},
        {92100,
         brew + "/opt/ruby/bin/ruby",
         {"puma 6.6.0 (tcp://localhost:3000) [billing-api]"},
         billing,
         false},
        {92110, brew + "/opt/ruby/bin/ruby", {"sidekiq 7.3.9 billing-api [0 of 5 busy]"}, billing, false},
        {92200, brew + "/bin/node", {"node", "node_modules/.bin/react-native", "start"}, mobile, false},
        {93000, claude, {"claude"}, atlas, false},
        {93001, brew + "/bin/node", {"npx", "mcp-server-github"}, atlas, false},
        {93100, claude, {"claude"}, billing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pid);
        const ProcSample& s = row(c.pid).sample;
        EXPECT_EQ(s.path, c.path);
        EXPECT_EQ(s.args, c.args);
        EXPECT_EQ(s.cwd, c.cwd);
        // Only the two rows marked true here are expected to count as system processes.
        EXPECT_EQ(s.isSystem(), c.system);
    }
}

TEST_F(DemoWorldTest, TheMachineAndTheSessionsHaveTheirFixedFigures) {
    const SystemMemory& memory = world->snapshot.memory;
    EXPECT_EQ(world->snapshot.date, now);
    // The machine figures are fixed constants, independent of the rows and the time passed in.
    EXPECT_EQ(memory.total, 17'179'869'184u);
    EXPECT_EQ(memory.app, 10'137ull * 1024 * 1024);
    EXPECT_EQ(memory.wired, 2'252ull * 1024 * 1024);
    EXPECT_EQ(memory.compressed, 2'969ull * 1024 * 1024);
    EXPECT_EQ(memory.swapUsed, 1'515ull * 1024 * 1024);
    EXPECT_EQ(memory.swapTotal, 2'147'483'648u);
    EXPECT_EQ(memory.swapIns, 0u);
    EXPECT_EQ(memory.pressure, Pressure::warning);
    EXPECT_EQ(memory.compressionRatio, 2.6);

    const CPULoad& cpu = world->snapshot.cpu;
    // Compares the whole load record at once through its equality operator.
    EXPECT_EQ(cpu, (CPULoad{0.36, 0.14, 8, 2.6, 1.4, 4}));

    // The first session has a title and a flag set to true; the second has no title, which matches
    // its row owner "no prompt yet".
    EXPECT_EQ(world->snapshot.claude,
              (std::vector<ClaudeWorker>{{"9c3e", "Checkout flow refactor", atlas, 93000, std::nullopt, true},
                                         {"4f2a", std::nullopt, billing, 93100, std::nullopt, false}}));
    EXPECT_EQ(world->swapGrowth, 542 * 1024 * 1024);
    // The one preselected line is keyed "project:" followed by the project folder.
    EXPECT_EQ(world->selectedLines, std::set<std::string>{"project:" + atlas});
}

// Every row has a history: most span six hours, the rows that started later span only their
// lifetime.
TEST_F(DemoWorldTest, EachProcessHasItsMinutesOfHistoryEndingNow) {
    EXPECT_EQ(world->history.size(), world->snapshot.rows.size());
    std::size_t total = 0;
    for (const auto& r : world->snapshot.rows) {
        std::int32_t pid = r.sample.pid;
        SCOPED_TRACE(pid);
        // 31 rows have 360 points, two have 300, one 276 and one 23, so the total is 31 * 360 +
        // 600 + 276 + 23 = 12,059.
        std::size_t expected = pid == 92000 || pid == 92001 ? 300
                               : pid == 92010               ? 276
                               : pid == 93100               ? 23
                                                            : 360;
        const auto& points = world->history.at(pid);
        ASSERT_EQ(points.size(), expected);
        total += points.size();
        for (std::size_t i = 0; i < points.size(); ++i)
            ASSERT_EQ(points[i].date, now - 60.0 * double(points.size() - 1 - i)) << i;
        for (const auto& point : points) {
            // Each point's CPU stays within 40 % of the row's current figure; the 1e-9 absorbs
            // rounding at the bounds.
            ASSERT_GE(point.cpu, r.cpuPercent * 0.6 - 1e-9);
            ASSERT_LE(point.cpu, r.cpuPercent * 1.4 + 1e-9);
        }
    }
    EXPECT_EQ(total, 12'059u);
}

TEST_F(DemoWorldTest, TheSeriesFollowTheShapesOfTheirProcesses) {
    // Footprint as a share of today's, with the wobble of at most 1.5 % either way.
    struct Case {
        std::int32_t pid;
        int minutesAgo;
        double factor;
    };
    // Ramps rise linearly to today's footprint: 600 minutes long, the 359-minute point sits 241
    // minutes into it, giving 0.76 + 0.24 * 241 / 600, and at 300 minutes 0.76 + 0.24 * 0.5 =
    // 0.88.
    const std::vector<Case> cases{
        {90100, 359, 0.76 + 0.24 * 241 / 600},
        {90100, 300, 0.88},
        {90100, 0, 1}, // Chrome over ten hours
        {90201, 359, 0.5 + 0.5 * 541 / 900},
        {90201, 0, 1}, // Slack over fifteen
        {90301, 359, 0.72},
        {90301, 25, 0.72},
        {90301, 0, 1}, // OrbStack only in the last 25 minutes
        {92000, 299, 0.5 + 0.5 / 300},
        {92000, 150, 0.75},
        {92000, 0, 1}, // Vite since it started
        {93000, 359, 0.45 + 0.55 * 41 / 400},
        {93000, 0, 1}, // the agent session too
        {90500, 359, 1},
        {92010, 275, 1},
        {93100, 22, 1}, // the others stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pid) + " at " + std::to_string(c.minutesAgo));
        const ProcRow& r = row(c.pid);
        const auto& points = world->history.at(c.pid);
        // Guards the index below, since a row with a shorter history has no point that far back.
        ASSERT_LT(static_cast<std::size_t>(c.minutesAgo), points.size());
        const HistoryPoint& point = points[points.size() - 1 - c.minutesAgo];
        ASSERT_EQ(point.date, now - 60.0 * c.minutesAgo);
        double share = double(point.footprint) / double(r.sample.footprint);
        // The tolerance scales with the factor, leaving just over the 1.5 % wobble either way.
        EXPECT_NEAR(share, c.factor, c.factor * 0.0151);
        // Compressed memory follows the same factor without the wobble, to within two bytes.
        EXPECT_NEAR(double(point.compressed), double(r.sample.compressed) * c.factor, 2.0);
    }
}

TEST_F(DemoWorldTest, TheLoadHistoryIsTheLastHour) {
    const auto& load = world->loadHistory;
    // Sixty one-minute points, the first 59 minutes before now and the last at now.
    ASSERT_EQ(load.size(), 60u);
    for (std::size_t i = 0; i < load.size(); ++i) {
        EXPECT_EQ(load[i].date, now - 60.0 * double(59 - i));
        EXPECT_GE(load[i].performance, 1.8);
        EXPECT_LE(load[i].performance, 3.0);
        EXPECT_GE(load[i].efficiency, 1.0);
        EXPECT_LE(load[i].efficiency, 1.6);
    }
}

TEST_F(DemoWorldTest, MomentsCoverTheDayMinuteByMinute) {
    const auto& moments = world->moments;
    // Minutes 0 through 1440 inclusive, hence 24 * 60 + 1 moments.
    ASSERT_EQ(moments.size(), 1441u);
    for (int m = 0; m <= 1440; ++m) {
        const Moment& at = moment(m);
        SCOPED_TRACE(m);
        ASSERT_EQ(at.date, now - 60.0 * m);
        ASSERT_EQ(at.total, 17'179'869'184u);
        ASSERT_EQ(at.cores, 8);
        // Pressure level 2 covers the last 20 minutes, including minute 20; every earlier minute
        // is level 1.
        ASSERT_EQ(at.pressure, m <= 20 ? 2 : 1);
        ASSERT_FALSE(at.swapIns);
        ASSERT_TRUE(at.performance && at.efficiency);

        // Busy cores: by night, by day and in the busy last 25 minutes.
        double busy = at.cpu * 8;
        ASSERT_GE(busy, 0.22);
        ASSERT_LE(busy, 4.07);
        // The quiet band is strictly between 600 and 1080 minutes back; minutes 25 to 600 and from
        // 1080 on are daytime, and under 25 the machine is at least 3.5 cores busy.
        if (m > 600 && m < 1080)
            ASSERT_LE(busy, 1.0);
        else if (m >= 25)
            ASSERT_TRUE(busy >= 1.3 && busy <= 2.1) << busy;
        else
            ASSERT_GE(busy, 3.5);
        // Busy cores split 62 % onto performance and 38 % onto efficiency cores, so the two always
        // add back to busy.
        ASSERT_NEAR(*at.performance, busy * 0.62, 1e-9);
        ASSERT_NEAR(*at.efficiency, busy * 0.38, 1e-9);

        // Used memory follows the holders: 82 % of theirs plus the wired part, compressed 19 % of it.
        double held = 0;
        for (const auto& h : at.holders)
            held += double(h.memory) / MiB;
        // For example, holders worth 10,000 MiB give 10,000 * 0.82 + 2252.8 = 10,452.8 MiB used;
        // the total is capped at 15,974.4 MiB.
        double used = std::min(held * 0.82 + 2252.8, 15974.4);
        ASSERT_NEAR(double(at.used) / MiB, used, 1e-5);
        ASSERT_NEAR(double(at.compressed), double(at.used) * 0.19, 1.0);
        // Holders come largest first, so a caller can take the top ones without sorting.
        ASSERT_TRUE(std::is_sorted(at.holders.begin(), at.holders.end(),
                                   [](const Holder& a, const Holder& b) { return a.memory > b.memory; }));
        for (const auto& h : at.holders) {
            // Each holder's compressed share is about a fifth of its memory, within 20 bytes of
            // rounding.
            ASSERT_NEAR(double(h.compressed), double(h.memory) * 0.2, 20.0) << h.key;
            ASSERT_FALSE(h.started || h.swapIns) << h.key;
        }
    }
    // At minute 0 the 9 app bundles and 6 process names of the row table give 15 holders; a day
    // earlier fewer processes existed.
    EXPECT_EQ(moment(0).holders.size(), 15u);
    EXPECT_EQ(moment(1440).holders.size(), 9u);
}

TEST_F(DemoWorldTest, SwapGrowsInTheLastHalfHour) {
    // Swap stays flat from 30 minutes back and then rises each minute up to the current figure.
    EXPECT_EQ(moment(0).swapUsed, 1'589'137'899u);
    for (int m = 30; m <= 1440; ++m)
        ASSERT_EQ(moment(m).swapUsed, 450'971'566u) << m;
    for (int m = 1; m < 30; ++m)
        ASSERT_LT(moment(m).swapUsed, moment(m - 1).swapUsed) << m;
}

TEST_F(DemoWorldTest, HoldersAreTheAppsAndTheCommandsByName) {
    struct Case {
        std::string key;
        std::string title;
        std::optional<std::string> bundlePath;
        double cpu;
    };
    // A holder's CPU is the sum over its processes, e.g. cmd:node adds 3.2 from pid 92000 and 0.3
    // from 93001 to the three idle node rows, giving 3.5.
    const std::vector<Case> cases{
        {chrome, "Google Chrome", chrome, 8.7},
        {"/usr/share/applications/com.slack.Slack.desktop", "Slack",
         "/usr/share/applications/com.slack.Slack.desktop", 0.5},
        {"/usr/share/applications/com.apple.mail.desktop", "Mail",
         "/usr/share/applications/com.apple.mail.desktop", 0.1},
        {"cmd:node", "node", std::nullopt, 3.5},
        {"cmd:claude", "claude", std::nullopt, 13.8},
        {"cmd:WindowServer", "WindowServer", std::nullopt, 8.4},
        {"cmd:esbuild", "esbuild", std::nullopt, 0.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const Holder* h = holder(moment(0), c.key);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->title, c.title);
        EXPECT_EQ(h->bundlePath, c.bundlePath);
        EXPECT_NEAR(h->cpu, c.cpu, 1e-9);
    }
    // Every app of the table is one holder named after the app; the rest are grouped by process name.
    std::set<std::string> keys;
    for (const auto& h : moment(0).holders)
        keys.insert(h.key);
    EXPECT_EQ(keys.size(), 15u);
    // appNames maps each bundle key to its display name; the name is streamed only to label a
    // failure.
    for (const auto& [bundle, name] : world->appNames)
        EXPECT_TRUE(keys.contains(bundle)) << name;
}

TEST_F(DemoWorldTest, StoppedProcessesStayInTheHistoryUntilTheyWereStopped) {
    // A holder absent at minute m counts as 0 MiB, so the difference across a stop is the whole
    // stopped share.
    auto memory = [&](int m, const std::string& key) {
        const Holder* h = holder(moment(m), key);
        return h ? double(h->memory) / MiB : 0.0;
    };
    // The neighbouring minutes differ by the stopped share and the running processes' small wobble.
    struct Case {
        std::string key;
        int present;
        int gone;
        double mb;
    };
    // The stops match the activity log: 420 seconds is minute 7, 78,000 seconds minute 1300 and
    // 33,600 seconds minute 560; the stopped agent session first appears at minute 600.
    const std::vector<Case> cases{
        {"cmd:node", 8, 7, 860},
        {"cmd:node", 1301, 1300, 900},
        {"cmd:claude", 561, 560, 400},
        {"cmd:claude", 600, 601, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " at " + std::to_string(c.present));
        // 12 MiB absorbs the wobble of the processes still running on both minutes.
        EXPECT_NEAR(memory(c.present, c.key) - memory(c.gone, c.key), c.mb, 12);
    }
    // Before the second agent session started, the stopped one is the only claude.
    const Holder* stoppedClaude = holder(moment(580), "cmd:claude");
    ASSERT_TRUE(stoppedClaude);
    // Only the stopped session's fixed 400 MiB and 80 MiB compressed remain, with zero CPU and no
    // start or swap-in data.
    EXPECT_EQ(*stoppedClaude,
              (Holder{"cmd:claude", "claude", std::nullopt, 400 * 1024 * 1024,
                      static_cast<std::uint64_t>(400 * 0.2 * MiB), 0, std::nullopt, std::nullopt}));
}

TEST_F(DemoWorldTest, ThePresetsActButTheFourthAndTheSecondOnlyLogs) {
    const auto& presets = Rule::presets();
    ASSERT_EQ(world->rules.size(), presets.size());
    // Each rule is its preset with only the two flags changed: index 3 disabled, index 1 in dry
    // run.
    for (std::size_t i = 0; i < presets.size(); ++i) {
        Rule expected = presets[i];
        expected.enabled = i != 3;
        expected.dryRun = i == 1;
        EXPECT_EQ(world->rules[i], expected) << i;
    }
}

TEST_F(DemoWorldTest, TheActivityLogHoldsFiveRuleActionsNewestFirst) {
    constexpr std::uint64_t mib = 1024 * 1024;
    struct Case {
        double ago;
        std::size_t rule;
        std::string subject;
        std::string outcome;
        std::uint64_t memory;
        bool dryRun;
        std::optional<std::uint64_t> freed;
    };
    // Ages are seconds before now and ascend, so the log is newest first; the relaunch freed less
    // than the memory it held.
    const std::vector<Case> cases{
        {420, 0, "node", "Terminated", 860 * mib, false, 860 * mib},
        {1'080, 1, "ruby", "Would terminate", 1'050 * mib, true, std::nullopt},
        {33'600, 2, "claude", "Terminated", 400 * mib, false, 400 * mib},
        {54'000, 4, "Slack", "Relaunched", 1'587 * mib, false, 1'040 * mib},
        {78'000, 0, "node", "Terminated", 900 * mib, false, 900 * mib},
    };
    const auto& activity = world->activity;
    ASSERT_EQ(activity.size(), cases.size());
    std::set<Uuid> ids;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const ActivityEntry& e = activity[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.date, now - c.ago);
        EXPECT_EQ(e.ruleName, world->rules[c.rule].name);
        EXPECT_EQ(e.subject, c.subject);
        EXPECT_EQ(e.outcome, c.outcome);
        EXPECT_EQ(e.memory, c.memory);
        EXPECT_EQ(e.dryRun, c.dryRun);
        // A dry-run entry must come from the rule that is in dry run, and a real action from one
        // that is not.
        EXPECT_EQ(e.dryRun, world->rules[c.rule].dryRun) << "Log Only entries come from the Log Only rule";
        EXPECT_EQ(e.freed, c.freed);
        // None of the entries carries a subject key or compressed figures.
        EXPECT_FALSE(e.subjectKey || e.compressed || e.freedCompressed);
        ids.insert(e.id);
    }
    // Distinct ids across all five entries, which the set size proves.
    EXPECT_EQ(ids.size(), cases.size());
}

TEST_F(DemoWorldTest, ProjectDataNamesTheProjectFolders) {
    const std::string docs = home + "/Developer/docs-site";
    // The parked project was last seen 64,800 seconds (18 hours) before now and holds one command
    // to restart its dev server.
    EXPECT_EQ(world->parked,
              (std::vector<ParkedProject>{
                  {docs,
                   now - 64'800,
                   {ParkedCommand{"/home/linuxbrew/.linuxbrew/bin/npm", {"npm", "run", "dev"}, {}, docs}},
                   {}}}));
    EXPECT_EQ(world->containers, (std::vector<Container>{{"4c1d2e9a", "billing-api-redis-1", billing}}));
    EXPECT_EQ(world->branches, (std::map<std::string, BranchStatus>{
                                   {atlas, {{"feature/checkout", false}, false}},
                                   {billing, {{"main", false}, false}},
                                   {mobile, {{"feature/onboarding", false}, true}},
                               }));
    // Listening ports keyed by pid; the first three repeat the ports in those rows' arguments.
    EXPECT_EQ(world->ports, (std::map<std::int32_t, std::vector<int>>{
                                {92000, {5173}}, {92010, {6006}}, {92100, {3000}}, {92200, {8081}}}));
}

// Two builds at the same time must agree on everything but the activity ids, which the next loop
// checks as different and then overwrites so the whole log can be compared.
TEST(DemoWorld, TheSameTimeGivesTheSameWorldButForTheActivityIds) {
    auto first = Demo::state(now, home, user);
    auto second = Demo::state(now, home, user);
    ASSERT_EQ(first.activity.size(), second.activity.size());
    for (std::size_t i = 0; i < first.activity.size(); ++i) {
        EXPECT_NE(first.activity[i].id, second.activity[i].id);
        second.activity[i].id = first.activity[i].id;
    }
    EXPECT_EQ(first.activity, second.activity);
    EXPECT_EQ(first.snapshot.rows, second.snapshot.rows);
    EXPECT_EQ(first.history, second.history);
    EXPECT_EQ(first.loadHistory, second.loadHistory);
    EXPECT_EQ(first.moments, second.moments);
    EXPECT_EQ(first.rules, second.rules);

    // Another time moves every date with it and nothing else.
    auto later = Demo::state(now + 3600, home, user);
    EXPECT_EQ(later.snapshot.rows.front().sample.startTime,
              first.snapshot.rows.front().sample.startTime + 3600);
    EXPECT_EQ(later.moments.back().date, now + 3600);
    EXPECT_EQ(later.moments.back().used, first.moments.back().used);
}

TEST(DemoWorld, TheHomeFolderAndUserComeFromTheCaller) {
    // A home that needs escaping in docker's JSON still names the container's folder.
    const std::string odd = "/srv/users/\"quoted\" name\\x/";
    auto world = Demo::state(now, odd, 4242);
    const std::string billingHere = "/srv/users/\"quoted\" name\\x/Developer/billing-api";
    ASSERT_EQ(world.containers.size(), 1u);
    EXPECT_EQ(world.containers[0].workingDir, billingHere);
    // The second session's folder is built from the home passed in, like the container's.
    EXPECT_EQ(world.snapshot.claude[1].cwd, billingHere);
    for (const auto& r : world.snapshot.rows) {
        // The uid passed in replaces the default for every row except pid 91000, which keeps 88.
        EXPECT_EQ(r.sample.uid, r.sample.pid == 91000 ? 88u : 4242u) << r.sample.pid;
        if (r.project) {
            // Every project path is rebuilt under the given home, with the odd characters kept as
            // they are.
            EXPECT_TRUE(r.project->starts_with("/srv/users/\"quoted\" name\\x/Developer/")) << *r.project;
        }
    }
}

} // namespace
} // namespace pelmora
