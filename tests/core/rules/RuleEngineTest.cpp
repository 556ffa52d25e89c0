/*
 * Tests of RuleEngine, which turns rules and a sampled World of process rows into candidates and
 * decisions. Candidates are the subjects a rule's target matches. Decisions are the candidates
 * whose conditions, memory tightness and cooldowns let the rule act at a given date. Worlds come
 * from proc rows and are changed in place with editRows. Cooldown state is a plain map from
 * cooldownKey to the last firing date, owned by each test: decisions reads it, and
 * forgetCooledDown prunes it against the rows still running.
 */
#include "core/rules/RuleEngine.h"
#include "support/Worlds.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace pelmora {
namespace {

using namespace testing;

// Ties a row to an app by bundle ID and gives it a desktop-file path built from that ID, e.g.
// "org.slack.Slack" yields "/usr/share/applications/org.slack.Slack.desktop".
ProcRow ofApp(ProcRow row, std::string bundleID) {
    row.bundleID = bundleID;
    row.appBundlePath = "/usr/share/applications/" + bundleID + ".desktop";
    return row;
}

// Puts the row's sample under another uid, such as 0 or 502, so tests can check that processes of
// other users are left out.
ProcRow ofUser(ProcRow row, std::uint32_t uid) {
    row.sample.uid = uid;
    return row;
}

// Of the seven rows, only 300 and 301 qualify: the pid 1 row, the root-owned 302, the row at
// appPID, the Nautilus row and the bundle-less 401 are all passed over, though all but the last
// two carry Slack's bundle ID.
TEST(RuleEngine, AppRuleTakesTheAppsOwnProcessesUnlessItIsInFront) {
    auto w = world({
        ofApp(proc(1, 0, "init"), "org.slack.Slack"),
        ofApp(proc(300, 1, "slack"), "org.slack.Slack"),
        ofApp(proc(301, 300, "slack"), "org.slack.Slack"),
        ofUser(ofApp(proc(302, 1, "slack"), "org.slack.Slack"), 0),
        ofApp(proc(appPID, 1, "pelmora"), "org.slack.Slack"),
        ofApp(proc(400, 1, "nautilus"), "org.gnome.Nautilus"),
        proc(401, 1, "slack"),
    });
    auto rule = ruleFor(RuleTarget::app("org.slack.Slack", "Slack"));

    auto found = RuleEngine::candidates(rule, w);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].subjectKey, "app:org.slack.Slack");
    EXPECT_EQ(found[0].title, "Slack");
    EXPECT_EQ(found[0].pids, (std::vector<std::int32_t>{300, 301}));
    // proc gives each row pid MiB of memory and pid KiB compressed, so the one app candidate sums
    // 300 + 301 = 601 of each.
    EXPECT_EQ(found[0].memory, 601 * MiB);
    EXPECT_EQ(found[0].compressed, 601 * 1024u);
    // The app's unusedSince is the latest of its rows' dates, 301 rather than 300, so one recently
    // used process keeps the whole app counted as used.
    EXPECT_EQ(found[0].unusedSince, Date{301});
    EXPECT_EQ(found[0].rule, rule);

    // The app in front is never a candidate of its own rule; moving another app to the front
    // brings Slack back.
    w.frontmostBundleID = "org.slack.Slack";
    EXPECT_TRUE(RuleEngine::candidates(rule, w).empty());
    w.frontmostBundleID = "org.gnome.Nautilus";
    EXPECT_EQ(RuleEngine::candidates(rule, w).size(), 1u);

    // Bundle IDs match exactly and case for case, and an app with no running rows gives no
    // candidate.
    EXPECT_TRUE(RuleEngine::candidates(ruleFor(RuleTarget::app("org.slack.slack", "Slack")), w).empty());
    EXPECT_TRUE(RuleEngine::candidates(ruleFor(RuleTarget::app("com.example.Gone", "Gone")), w).empty());
}

// While nothing tells which app is in front, any app may be the one in use: an app rule still has its
// matches but never acts, whatever its conditions, and a command rule passes over the processes of apps.
TEST(RuleEngine, WithTheAppInFrontUnknownNoAppIsActedOn) {
    auto w = world({
        ofApp(proc(300, 1, "slack", {"slack"}), "org.slack.Slack"),
        proc(401, 1, "slack", {"slack", "--cli"}),
    });
    // With the front unknown, both app rules below still list Slack as a candidate, but yield no
    // decision even at a date far past any unused limit.
    w.frontmostKnown = false;
    auto unused = ruleFor(RuleTarget::app("org.slack.Slack", "Slack"));
    unused.unusedMinutes = 1;
    auto large = ruleFor(RuleTarget::app("org.slack.Slack", "Slack"));
    large.unusedMinutes.reset();
    large.memoryMB = 1;
    auto command = ruleFor(RuleTarget::command({"slack"}));
    command.unusedMinutes.reset();
    command.memoryMB = 1;
    const Date late{200'000};
    for (const auto& rule : {unused, large}) {
        EXPECT_EQ(RuleEngine::candidates(rule, w).size(), 1u);
        EXPECT_TRUE(RuleEngine::decisions({rule}, w, late, {}).empty());
    }
    // The command rule also skips the app's own process 300, even though its arguments contain
    // "slack", so 401 is the only decision left across all three rules.
    EXPECT_EQ(pidsOf(RuleEngine::candidates(command, w)), std::vector<std::int32_t>{401});
    EXPECT_EQ(pidsOf(RuleEngine::decisions({unused, large, command}, w, late, {})),
              std::vector<std::int32_t>{401});

    // Once the front is known and Slack is not in it, both app rules act, and the command rule
    // takes the app process 300 as well.
    w.frontmostKnown = true;
    EXPECT_EQ(RuleEngine::decisions({unused, large}, w, late, {}).size(), 2u);
    EXPECT_EQ(pidsOf(RuleEngine::candidates(command, w)), (std::vector<std::int32_t>{300, 401}));
}

// Every row but pid 505 mentions vite or puma somewhere, so each pattern case shows which rows a
// command rule refuses: pid 1, the process of uid 502, the appPID row, the /usr/libexec binary and
// the desktop-infrastructure process. 507 has no arguments at all, only a name and a path.
World commandWorld() {
    auto system = proc(502, 1, "vite-helper", {"/usr/libexec/vite-helper"});
    system.sample.path = "/usr/libexec/vite-helper";
    auto desktop = proc(508, 1, "vite-portal", {"vite-portal"});
    desktop.sample.desktopInfrastructure = true;
    auto noArgs = proc(507, 1, "vite-server");
    noArgs.sample.path = "/home/me/bin/vite-server";
    return world({
        proc(1, 0, "init", {"/sbin/init", "vite"}),
        proc(500, 1, "node", {"node", "/home/me/site/node_modules/vite/bin/vite.js", "--port", "5173"}),
        ofUser(proc(501, 1, "node", {"node", "vite"}), 502),
        proc(appPID, 1, "pelmora", {"pelmora", "--vite"}),
        system,
        ofApp(proc(503, 1, "vite-gui", {"vite-gui"}), "org.example.ViteGui"),
        proc(504, 1, "ruby", {"puma 6.4 (tcp://0.0.0.0:3000) [site]"}),
        proc(505, 1, "ruby", {"bin/puma"}),
        proc(506, 1, "Node", {"NODE", "/home/me/x/VITE.js"}),
        noArgs,
        desktop,
    });
}

TEST(RuleEngine, CommandRuleMatchesOwnNonSystemCommandLines) {
    struct Case {
        std::vector<std::string> patterns;
        std::vector<std::int32_t> pids;
    };
    // Matching is a case-insensitive substring test. "VITE.JS" finds 500 and 506. "puma " with its
    // trailing space finds only 504, while "puma" also finds "bin/puma". Empty patterns match
    // nothing and are ignored next to real ones, and an empty list matches nothing. A lone space
    // finds just the rows whose arguments, taken together, contain a space.
    const Case cases[] = {
        {{"vite"}, {500, 503, 506, 507}},
        {{"VITE.JS"}, {500, 506}},
        {{"puma "}, {504}},
        {{"PUMA "}, {504}},
        {{"puma"}, {504, 505}},
        {{"", "puma "}, {504}},
        {{"", ""}, {}},
        {{}, {}},
        {{" "}, {500, 504, 506}},
        {{"puma ", "vite"}, {500, 503, 504, 506, 507}},
    };
    auto w = commandWorld();
    for (const auto& c : cases) {
        const auto rule = ruleFor(RuleTarget::command(c.patterns));
        EXPECT_EQ(pidsOf(RuleEngine::candidates(rule, w)), c.pids) << ::testing::PrintToString(c.patterns);
    }
    // The app in front keeps its processes, even when a command rule names them.
    w.frontmostBundleID = "org.example.ViteGui";
    EXPECT_EQ(pidsOf(RuleEngine::candidates(ruleFor(RuleTarget::command({"vite"})), w)),
              (std::vector<std::int32_t>{500, 506, 507}));
}

TEST(RuleEngine, CommandCandidateIsOneIncarnation) {
    auto row = proc(42, 1, "puma", {"puma "});
    auto w = world({row});
    auto found = RuleEngine::candidates(ruleFor(RuleTarget::command({"puma"})), w);
    ASSERT_EQ(found.size(), 1u);
    // A command candidate is one incarnation of one process. With no boot known, its key is
    // "pid:", the pid, ":" and the start time in Unix seconds; proc starts pid 42 at 1700000042.
    EXPECT_EQ(found[0].subjectKey, "pid:42:1700000042.0");
    EXPECT_EQ(found[0].title, "puma");
    EXPECT_EQ(found[0].pids, std::vector<std::int32_t>{42});
    EXPECT_EQ(found[0].memory, 42 * MiB);
    EXPECT_EQ(found[0].compressed, 42 * 1024u);
    EXPECT_EQ(found[0].unusedSince, Date{42});

    struct Case {
        double unixStart;
        const char* key;
    };
    // Whole seconds keep a ".0", and fractions print only the digits they need, e.g. .5 and .25
    // rather than padded forms.
    const Case cases[] = {
        {1700000000.0, "pid:42:1700000000.0"},
        {1700000000.5, "pid:42:1700000000.5"},
        {1700000000.25, "pid:42:1700000000.25"},
        {978307200.0, "pid:42:978307200.0"},
    };
    for (const auto& c : cases) {
        // editRows rewrites the single row in place, so each case reuses the same world with a new
        // start time.
        editRows(w, [&](auto& rows) { rows[0].sample.startTime = Date::fromUnix(c.unixStart); });
        EXPECT_EQ(RuleEngine::candidates(ruleFor(RuleTarget::command({"puma"})), w).at(0).subjectKey, c.key);
    }
}

// Where the boot is known, an incarnation is keyed by its boot and its start in clock ticks: a run after
// the wall clock stepped works out another start time for the same process, and must make the same key.
TEST(RuleEngine, AProcessOfAKnownBootKeepsItsKeyWhenTheWallClockSteps) {
    auto w = world({proc(42, 1, "puma", {"puma"})});
    auto keyAt = [&](std::uint64_t boot, std::uint64_t ticks, double unixStart) {
        editRows(w, [&](auto& rows) {
            rows[0].sample.boot = boot;
            rows[0].sample.startTicks = ticks;
            rows[0].sample.startTime = Date::fromUnix(unixStart);
        });
        return RuleEngine::candidates(ruleFor(RuleTarget::command({"puma"})), w).at(0).subjectKey;
    };
    // Boot IDs print as 16 zero-padded lowercase hex digits and ticks print in decimal. Only a
    // change of boot or ticks changes the key, and a boot of 0 falls back to the start-time key.
    const std::uint64_t boot = 0x3f2a9c1e5b7d4e08;
    struct Case {
        const char* what;
        std::uint64_t boot;
        std::uint64_t ticks;
        double unixStart;
        const char* key;
    };
    const Case cases[] = {
        {"as first worked out", boot, 55'000, 1'714'990'550.11, "pid:42:3f2a9c1e5b7d4e08:55000"},
        {"after a step of 90 s", boot, 55'000, 1'714'990'640.11, "pid:42:3f2a9c1e5b7d4e08:55000"},
        {"after a step back of an hour", boot, 55'000, 1'714'986'950.11, "pid:42:3f2a9c1e5b7d4e08:55000"},
        {"a boot time 10 ms apart", boot, 55'000, 1'714'990'550.12, "pid:42:3f2a9c1e5b7d4e08:55000"},
        {"a later process on the pid", boot, 55'001, 1'714'990'550.12, "pid:42:3f2a9c1e5b7d4e08:55001"},
        {"the pid and ticks in another boot", 0x00000000000000a1, 55'000, 1'714'990'550.11,
         "pid:42:00000000000000a1:55000"},
        {"a boot not known", 0, 55'000, 1'714'990'550.11, "pid:42:1714990550.11"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyAt(c.boot, c.ticks, c.unixStart), c.key) << c.what;
}

TEST(RuleEngine, StartTimeKeepsItsShortestExactDigits) {
    auto w = world({proc(42, 1, "puma", {"puma"})});
    // 1e9 + 1/3 has no short decimal form, so the key must carry just enough digits to read back
    // as the identical double.
    editRows(w, [](auto& rows) { rows[0].sample.startTime = Date::fromUnix(1e9 + 1.0 / 3); });
    auto key = RuleEngine::candidates(ruleFor(RuleTarget::command({"puma"})), w).at(0).subjectKey;
    // The digits read back as the very same start time, and no digit fewer would.
    auto digits = key.substr(std::string("pid:42:").size());
    EXPECT_EQ(std::stod(digits), w.rows[0].sample.startTime.unixSeconds());
    EXPECT_NE(std::stod(digits.substr(0, digits.size() - 1)), w.rows[0].sample.startTime.unixSeconds());
}

// A command rule on "srv" whose only condition is memory; with 0 it acts on any matching row,
// since every row holds at least 0 MiB.
Rule memoryRule(std::int64_t memoryMB) {
    auto rule = ruleFor(RuleTarget::command({"srv"}));
    rule.unusedMinutes.reset();
    rule.memoryMB = memoryMB;
    return rule;
}

// A fixed judging date, set far enough from zero that the unused spans below never reach before
// it.
const Date judgedAt{100'000};

// One server at pid 500 holding exactly 500 MiB, unused for exactly 30 minutes.
World serverWorld() {
    auto row = proc(500, 1, "srv", {"srv"});
    // Unused since 1800 s, or exactly 30 minutes, before judgedAt; pid 500 gives 500 MiB through
    // proc.
    row.unusedSince = judgedAt - 1800;
    return world({row});
}

TEST(RuleEngine, ConditionsHoldAtTheirLimits) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> unusedMinutes;
        std::optional<std::int64_t> memoryMB;
        double unusedFor;
        bool acts;
    };
    // Both limits are inclusive: 1800 s meets 30 minutes but 1799.9 s does not, and 500 MiB meets
    // a 500 MB limit but 501 does not. A negative limit or one at or past Rule::maxMemoryMB never
    // acts. When both conditions are set, both must hold.
    const Case cases[] = {
        {"unused exactly long enough", 30, std::nullopt, 1800, true},
        {"unused just too briefly", 30, std::nullopt, 1799.9, false},
        {"unused only, memory tiny", 1, std::nullopt, 3600, true},
        {"memory exactly at the limit", std::nullopt, 500, 0, true},
        {"memory one MiB under the limit", std::nullopt, 501, 0, false},
        {"memory only, just used", std::nullopt, 100, 0, true},
        {"limit zero", std::nullopt, 0, 0, true},
        {"negative limit", std::nullopt, -1, 0, false},
        {"largest limit", std::nullopt, Rule::maxMemoryMB, 0, false},
        {"limit past the largest", std::nullopt, Rule::maxMemoryMB + 1, 0, false},
        {"both met", 30, 500, 1800, true},
        {"memory met, unused not", 30, 500, 1000, false},
    };
    for (const auto& c : cases) {
        auto w = serverWorld();
        editRows(w, [&](auto& rows) { rows[0].unusedSince = judgedAt - c.unusedFor; });
        auto rule = ruleFor(RuleTarget::command({"srv"}));
        rule.unusedMinutes = c.unusedMinutes;
        rule.memoryMB = c.memoryMB;
        EXPECT_EQ(RuleEngine::decisions({rule}, w, judgedAt, {}).size(), c.acts ? 1u : 0u) << c.what;
    }
}

// Disabled rules and rules without a condition give no decisions, yet candidates still reports
// what they match.
TEST(RuleEngine, OnlyEnabledRulesWithAConditionTakePart) {
    auto w = serverWorld();
    auto disabled = memoryRule(0);
    disabled.enabled = false;
    auto noCondition = memoryRule(0);
    noCondition.memoryMB.reset();
    for (const auto& rule : {disabled, noCondition}) {
        EXPECT_TRUE(RuleEngine::decisions({rule}, w, judgedAt, {}).empty());
        EXPECT_EQ(RuleEngine::candidates(rule, w).size(), 1u);
    }
}

TEST(RuleEngine, TightOnlyRuleWaitsForTightMemory) {
    auto w = serverWorld();
    auto rule = memoryRule(0);
    // An absent onlyWhenTight and an explicit false both let the rule act; only true makes it wait
    // until w.memoryTight is set.
    for (std::optional<bool> onlyWhenTight : {std::optional<bool>(), std::optional<bool>(false)}) {
        rule.onlyWhenTight = onlyWhenTight;
        EXPECT_EQ(RuleEngine::decisions({rule}, w, judgedAt, {}).size(), 1u);
    }
    rule.onlyWhenTight = true;
    EXPECT_TRUE(RuleEngine::decisions({rule}, w, judgedAt, {}).empty());
    w.memoryTight = true;
    EXPECT_EQ(RuleEngine::decisions({rule}, w, judgedAt, {}).size(), 1u);
}

TEST(RuleEngine, CooldownsHoldTheirWholeSpan) {
    // Matches serverWorld's pid 500, whose start time from proc is 1700000500.
    const std::string subject = "pid:500:1700000500.0";
    struct Case {
        bool dryRun;
        double firedAgo;
        bool acts;
    };
    // A live rule cools down for 600 s and a dry run for 3600 s. A firing exactly that long ago no
    // longer holds the rule back. A firing dated after judgedAt (firedAgo -10) still holds it
    // back.
    const Case cases[] = {
        {false, 599, false}, {false, 599.999, false}, {false, 600, true},
        {false, 3000, true}, {true, 600, false},      {true, 3599, false},
        {true, 3600, true},  {false, -10, false},     {true, -10, false},
    };
    auto w = serverWorld();
    for (const auto& c : cases) {
        auto rule = memoryRule(0);
        rule.dryRun = c.dryRun;
        std::unordered_map<std::string, Date> lastFired{
            {RuleEngine::cooldownKey(rule, subject), judgedAt - c.firedAgo}};
        auto kept = RuleEngine::decisions({rule}, w, judgedAt, lastFired);
        EXPECT_EQ(kept.size(), c.acts ? 1u : 0u)
            << "dryRun " << c.dryRun << " fired " << c.firedAgo << " s ago";
        if (c.acts) {
            // A decision reports the dry-run flag of the rule that made it.
            EXPECT_EQ(kept[0].dryRun(), c.dryRun);
        }
    }
}

// A firing is forgotten once it holds back no rule: forgetting never changes a decision.
TEST(RuleEngine, ForgetsOnlyFiringsWhoseCooldownsRanOut) {
    const std::string subject = "pid:500:1700000500.0";
    struct Case {
        double firedAgo;
        bool kept;
    };
    // Every firing younger than 3600 s is kept, the longest cooldown, including future-dated ones;
    // 3600 s and older are dropped for either rule kind. Because the map shrinks only where no
    // cooldown still applies, the second decisions call must match the first.
    const Case cases[] = {{-10, true},      {0, true},     {599, true},   {600, true},
                          {3599.999, true}, {3600, false}, {86400, false}};
    auto w = serverWorld();
    for (const auto& c : cases) {
        for (bool dryRun : {false, true}) {
            auto rule = memoryRule(0);
            rule.dryRun = dryRun;
            std::unordered_map<std::string, Date> lastFired{
                {RuleEngine::cooldownKey(rule, subject), judgedAt - c.firedAgo}};
            auto before = RuleEngine::decisions({rule}, w, judgedAt, lastFired).size();
            RuleEngine::forgetCooledDown(lastFired, judgedAt, w.rows);
            EXPECT_EQ(lastFired.size(), c.kept ? 1u : 0u) << "fired " << c.firedAgo << " s ago";
            EXPECT_EQ(RuleEngine::decisions({rule}, w, judgedAt, lastFired).size(), before)
                << "dryRun " << dryRun << " fired " << c.firedAgo << " s ago";
        }
    }
}

// A Log Only rule on processes that come and go fires once per incarnation: two hours of them, three
// new ones every 2-second tick that each run for 20 seconds, leave the firings of those running.
TEST(RuleEngine, FiringsOfManyIncarnationsLastAsLongAsTheirProcesses) {
    auto rule = memoryRule(0);
    std::unordered_map<std::string, Date> lastFired;
    constexpr int perTick = 3;
    constexpr std::size_t lifeTicks = 10;
    std::deque<ProcRow> running;
    std::int32_t pid = 1000;
    for (double t = 0; t < 7200; t += 2) {
        Date now = judgedAt + t;
        // Keeps at most 27 rows before each tick adds 3, so about 30 processes, ten ticks' worth,
        // are running at once.
        while (running.size() + perTick > lifeTicks * perTick)
            running.pop_front();
        // Pruning runs against the rows still running. The assertion right after shows that the
        // firings of ended processes go even though all are far younger than any cooldown.
        RuleEngine::forgetCooledDown(lastFired, now, std::vector<ProcRow>(running.begin(), running.end()));
        ASSERT_LE(lastFired.size(), running.size()) << t;
        for (int i = 0; i < perTick; ++i) {
            auto row = proc(++pid, 1, "job", {"job"});
            // Every job starts at Unix 1.0, so its subject key is "pid:<pid>:1.0", matching the
            // key written on the next line.
            row.sample.startTime = Date::fromUnix(1.0);
            lastFired[RuleEngine::cooldownKey(rule, "pid:" + std::to_string(pid) + ":1.0")] = now;
            running.push_back(std::move(row));
        }
    }
    // Only the last ten ticks' firings survive, one per running job.
    EXPECT_EQ(lastFired.size(), lifeTicks * perTick);
}

// A firing on one incarnation of a process or agent session holds nothing back once that process has
// ended or its pid went to another; firings on apps and on running processes stay.
TEST(RuleEngine, ForgetsTheFiringsOnProcessesThatEnded) {
    auto w = serverWorld();
    editRows(w, [](auto& rows) { rows[0].sample.startTime = Date::fromUnix(1700000000.0); });
    auto rule = memoryRule(0);
    struct Case {
        std::string subject;
        bool kept;
    };
    // A subject is still running only if both its pid and its start time match a row, and the
    // "agent:" prefix is judged like "pid:". An "app:" key is never tied to a row, so the second
    // pass with no rows at all keeps only it.
    const Case cases[] = {
        {"pid:500:1700000000.0", true},
        {"agent:500:1700000000.0", true},
        {"app:com.example.Editor", true},
        {"pid:501:1700000000.0", false},
        {"agent:501:1700000000.0", false},
        // The pid went to a later process.
        {"pid:500:1699999940.0", false},
    };
    for (const auto& c : cases) {
        std::unordered_map<std::string, Date> lastFired{{RuleEngine::cooldownKey(rule, c.subject), judgedAt}};
        RuleEngine::forgetCooledDown(lastFired, judgedAt, w.rows);
        EXPECT_EQ(lastFired.size(), c.kept ? 1u : 0u) << c.subject;
        RuleEngine::forgetCooledDown(lastFired, judgedAt, {});
        EXPECT_EQ(lastFired.size(), c.kept && c.subject.starts_with("app:") ? 1u : 0u)
            << c.subject << ", none running";
    }
}

// A process of a known boot is keyed by boot and ticks; the key an earlier version logged for it, from
// the start time this run works out, names it too, and neither names a later process on its pid.
TEST(RuleEngine, TheKeysOfARunningProcessOfAKnownBootAreThoseOfBootAndTicksAndOfItsStartTime) {
    auto w = serverWorld();
    editRows(w, [](auto& rows) {
        rows[0].sample.startTime = Date::fromUnix(1700000000.0);
        rows[0].sample.boot = 0x3f2a9c1e5b7d4e08;
        rows[0].sample.startTicks = 55'000;
    });
    // RunningProcesses is built once from the rows and then answers ended for any subject key.
    RuleEngine::RunningProcesses running(w.rows);
    struct Case {
        std::string subject;
        bool ended;
    };
    // The running process answers to its boot-and-ticks key under either prefix, and to its
    // start-time key. Any other ticks, boot, start time or pid counts as ended.
    const Case cases[] = {
        {"pid:500:3f2a9c1e5b7d4e08:55000", false}, {"agent:500:3f2a9c1e5b7d4e08:55000", false},
        {"pid:500:1700000000.0", false},           {"pid:500:3f2a9c1e5b7d4e08:54999", true},
        {"pid:500:3f2a9c1e5b7d4e09:55000", true},  {"pid:500:1699999910.0", true},
        {"pid:501:3f2a9c1e5b7d4e08:55000", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(running.ended(c.subject), c.ended) << c.subject;
}

TEST(RuleEngine, CooldownBelongsToRuleAndSubject) {
    auto first = memoryRule(0);
    auto second = memoryRule(0);
    second.id = *Uuid::parse("a0a0a0a0-0000-4000-8000-00000000000b");
    // The key is the rule's ID in uppercase, a "|", then the subject, so each rule has its own
    // cooldown on each subject.
    EXPECT_EQ(RuleEngine::cooldownKey(second, "app:x"), "A0A0A0A0-0000-4000-8000-00000000000B|app:x");

    // The first rule fired on the server a moment ago; the second still acts on it.
    auto w = serverWorld();
    std::unordered_map<std::string, Date> lastFired{
        {RuleEngine::cooldownKey(first, "pid:500:1700000500.0"), judgedAt}};
    auto kept = RuleEngine::decisions({first, second}, w, judgedAt, lastFired);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rule.id, second.id);

    // A new process under the same pid is another subject, out of the old one's cooldown.
    editRows(w, [](auto& rows) { rows[0].sample.startTime = rows[0].sample.startTime + 1; });
    EXPECT_EQ(RuleEngine::decisions({first, second}, w, judgedAt, lastFired).size(), 2u);
}

TEST(RuleEngine, DecisionsComeByRuleThenCandidate) {
    auto w = world({proc(10, 1, "srv-a", {"srv-a"}), proc(11, 1, "srv-b", {"srv-b"}),
                    ofApp(proc(12, 1, "slack"), "org.slack.Slack")});
    auto servers = memoryRule(0);
    auto slack = ruleFor(RuleTarget::app("org.slack.Slack", "Slack"));
    slack.id = *Uuid::parse("00000000-0000-4000-8000-000000000001");
    slack.unusedMinutes.reset();
    slack.memoryMB = 0;
    // Decisions follow the order of the rules as passed, Slack first here, then each rule's
    // candidates in pid order.
    auto kept = RuleEngine::decisions({slack, servers}, w, judgedAt, {});
    std::vector<std::string> keys;
    for (const auto& d : kept)
        keys.push_back(d.subjectKey);
    EXPECT_EQ(keys, (std::vector<std::string>{"app:org.slack.Slack", "pid:10:1700000010.0",
                                              "pid:11:1700000011.0"}));
}

TEST(RuleEngine, ReasonSentences) {
    const Locale english{"en_US"};
    Decision d;
    d.rule = ruleFor(RuleTarget::app("org.slack.Slack", "Slack"));
    d.rule.name = "Restart Slack when it grows";
    d.title = "Slack";
    d.memory = 1536 * MiB;
    d.unusedSince = judgedAt - 7500;

    struct Case {
        std::optional<std::int64_t> unusedMinutes;
        std::optional<std::int64_t> memoryMB;
        std::optional<bool> onlyWhenTight;
        double unusedFor;
        std::uint64_t memory;
        const char* reason;
    };
    // A duration of 7500 s reads as "2 hr, 5 min". 1536 MiB reads as "1.5 GB" and a 1024 MB limit
    // as "1 GB". No memory limit drops the "over the limit" clause, and only onlyWhenTight true
    // adds "while memory was tight". Spans of 40 s and of -300 s against a 1-minute limit both
    // read "1 min".
    const Case cases[] = {
        {std::nullopt, 1024, std::nullopt, 7500, 1536 * MiB,
         "Slack was using 1.5 GB, over the 1 GB limit. Rule: Restart Slack when it grows."},
        {60, 1024, true, 7500, 1536 * MiB,
         "Slack had been unused for 2 hr, 5 min and was using 1.5 GB, over the 1 GB limit, while memory was "
         "tight. Rule: Restart Slack when it grows."},
        {1, std::nullopt, false, 40, 0,
         "Slack had been unused for 1 min and was using Zero KB. Rule: Restart Slack when it grows."},
        {1, std::nullopt, std::nullopt, -300, 512 * 1024,
         "Slack had been unused for 1 min and was using 512 KB. Rule: Restart Slack when it grows."},
        {std::nullopt, 0, std::nullopt, 0, 1,
         "Slack was using 1 byte, over the Zero KB limit. Rule: Restart Slack when it grows."},
    };
    for (const auto& c : cases) {
        d.rule.unusedMinutes = c.unusedMinutes;
        d.rule.memoryMB = c.memoryMB;
        d.rule.onlyWhenTight = c.onlyWhenTight;
        d.unusedSince = judgedAt - c.unusedFor;
        d.memory = c.memory;
        EXPECT_EQ(d.reason(judgedAt, english), c.reason);
    }

    d.rule.unusedMinutes = 60;
    d.rule.memoryMB.reset();
    d.rule.onlyWhenTight.reset();
    d.unusedSince = judgedAt - 7500;
    d.memory = 1536 * MiB;
    // The de_DE locale writes the decimal with a comma, as "1,5 GB", while the sentence stays in
    // English.
    EXPECT_EQ(d.reason(judgedAt, Locale{"de_DE"}), "Slack had been unused for 2 hr, 5 min and was using "
                                                   "1,5 GB. Rule: Restart Slack when it grows.");
}

} // namespace
} // namespace pelmora
