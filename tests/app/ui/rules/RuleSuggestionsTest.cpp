/*
 * Tests RuleSuggestions, which turns running apps, commands and agent sessions into listed rows
 * that each carry a ready-made rule, and then picks the rule the sheet adds. Process rows and
 * worlds come from the support helpers: appRow and commandRow fill the fields the suggestion code
 * reads, and nameOf maps the two known bundle paths to display names and anything else to "Other".
 * The cases cover the memory limit chosen for a figure, grouping and ordering of apps, commands
 * and agents, the choice among kind, selected row and typed text, and the sheet's English texts.
 */
#include "app/ui/rules/RuleSuggestions.h"
#include "app/model/rules/RuleStatus.h"
#include "support/Locales.h"
#include "support/Worlds.h"

#include <gtest/gtest.h>

#include <limits>

namespace pelmora {
namespace {

using namespace testing;

// The largest uint64 value, used to check that sums and products near the top of the range do not
// wrap.
constexpr auto maxBytes = std::numeric_limits<std::uint64_t>::max();

TEST(RuleSuggestions, SuggestedMemoryLimit) {
    struct Case {
        std::uint64_t memory;
        std::int64_t limit;
    };
    const Case cases[] = {
        {0, 512},
        {300 * MiB, 512},
        // 1.5 times, halves rounded down, must stay below the limit.
        {357'913'941, 512},
        {357'913'942, 1024},
        {400 * MiB, 1024},
        {1024 * MiB, 2048},
        {2730 * MiB, 4096},
        {2731 * MiB, 8192},
        {10240 * MiB, 8192},
        // Where three times, or one and a half times, the figure passes 2^64.
        {0x5555'5555'5555'5556, 8192},
        {0xAAAA'AAAA'AAAA'AAAB, 8192},
        {maxBytes, 8192},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RuleSuggestions::memoryLimit(c.memory), c.limit) << c.memory;
}

// Builds an app row with parent 1, whose bundle ID and bundle path both come from id.
ProcRow appRow(std::int32_t pid, std::string id, std::uint64_t footprint) {
    auto row = proc(pid, 1, id);
    row.bundleID = id;
    row.appBundlePath = "/apps/" + id + ".desktop";
    row.sample.footprint = footprint;
    return row;
}

// Maps a bundle path to the display name the suggestions show.
std::string nameOf(const std::string& path) {
    return path == "/apps/mail.desktop" ? "Mail" : path == "/apps/browser.desktop" ? "Browser" : "Other";
}

// Rows are grouped by bundle ID with their footprints summed, and listed with the most memory
// first. The row whose bundle ID equals the second argument is left out, and so is the node row,
// which has no bundle. Each app gets a relaunch rule for 60 unused minutes with memoryMB from
// memoryLimit: mail's 400 MB gives 1024 and the browser's 300 MB gives 512.
TEST(RuleSuggestions, AppsWithTheRuleEachProposes) {
    auto rows = std::vector<ProcRow>{appRow(10, "browser", 200 * MiB), appRow(11, "mail", 400 * MiB),
                                     appRow(12, "browser", 100 * MiB),
                                     appRow(13, "org.pelmora.Pelmora", (1024 * MiB)), proc(14, 1, "node")};
    auto apps = RuleSuggestions::apps(rows, "org.pelmora.Pelmora", nameOf, english);
    ASSERT_EQ(apps.size(), 2u);

    EXPECT_EQ(apps[0].id, "mail");
    EXPECT_EQ(apps[0].title, "Mail");
    EXPECT_EQ(apps[0].detail, "400 MB");
    EXPECT_EQ(apps[0].bundlePath, "/apps/mail.desktop");
    EXPECT_EQ(apps[0].rule.memoryMB, 1024);

    // A browser and its helpers are one row.
    const auto& browser = apps[1];
    EXPECT_EQ(browser.id, "browser");
    EXPECT_EQ(browser.memory, 300 * MiB);
    EXPECT_EQ(browser.detail, "300 MB");
    EXPECT_EQ(browser.rule.name, "Restart Browser when it grows");
    EXPECT_EQ(browser.rule.target, RuleTarget::app("browser", "Browser"));
    EXPECT_EQ(browser.rule.unusedMinutes, 60);
    EXPECT_EQ(browser.rule.memoryMB, 512);
    EXPECT_EQ(browser.rule.action, RuleAction::relaunch);
    EXPECT_EQ(browser.rule.onlyWhenTight, std::nullopt);
}

// Each row holds half the range plus one, so the true sum exceeds 2^64. The total must saturate at
// maxBytes and give the 8192 cap, not a small limit from a wrapped sum.
TEST(RuleSuggestions, AppMemoryAddedUpNeverWrapsToASmallLimit) {
    auto apps = RuleSuggestions::apps(
        {appRow(10, "mail", maxBytes / 2 + 1), appRow(11, "mail", maxBytes / 2 + 1)}, "", nameOf, english);
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].memory, maxBytes);
    EXPECT_EQ(apps[0].rule.memoryMB, 8192);
}

// Builds a command row with parent 1, an optional project folder and no bundle.
ProcRow commandRow(std::int32_t pid, std::string name, std::uint64_t footprint,
                   std::optional<std::string> project = std::nullopt) {
    auto row = proc(pid, 1, std::move(name));
    row.sample.footprint = footprint;
    row.project = std::move(project);
    return row;
}

// Commands are grouped by the pattern their rule would match, so the node process running vite's
// script is listed as "vite.js". The detail counts processes and names the project folders sorted
// and without duplicates: the ruby rows have folders a, b, c, d, but only a, b, c are shown. Rows
// are ordered by summed memory, giving 90, 50 and then 5 MB, and puma, which has no project, shows
// no "in" part.
TEST(RuleSuggestions, CommandsGroupedByWhatTheirRuleMatches) {
    auto vite = proc(20, 1, "node", {"node", "/home/me/web/node_modules/vite/bin/vite.js", "--port", "5173"});
    vite.sample.footprint = 90 * MiB;
    vite.project = "/home/me/web";
    std::vector<ProcRow> rows = {
        commandRow(2, "puma", 5 * MiB),
        vite,
        commandRow(30, "ruby", 10 * MiB, "/home/me/c"),
        commandRow(31, "ruby", 10 * MiB, "/home/me/a"),
        commandRow(32, "ruby", 10 * MiB, "/home/me/b"),
        commandRow(33, "ruby", 10 * MiB, "/home/me/d"),
        commandRow(34, "ruby", 10 * MiB, "/home/me/a"),
    };
    // Never listed: another user's process, a system program, a process of an app.
    rows.push_back(commandRow(40, "postgres", (1024 * MiB)));
    rows.back().sample.uid = myUID + 1;
    rows.push_back(commandRow(41, "daemon", (1024 * MiB)));
    rows.back().sample.path = "/usr/libexec/daemon";
    rows.push_back(appRow(42, "mail", (1024 * MiB)));

    // Only appPID and myUID are set in Protection, which makes the postgres row one of another
    // user.
    auto commands = RuleSuggestions::commands(rows, Protection{appPID, myUID, {}, {}}, english);
    struct Row {
        std::string id;
        std::string detail;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> listed;
    for (const auto& c : commands)
        listed.push_back({c.id, c.detail});
    EXPECT_EQ(listed, (std::vector<Row>{{"vite.js", "1 process in web, 90 MB"},
                                        {"ruby", "5 processes in a, b, c, 50 MB"},
                                        {"puma", "1 process, 5 MB"}}));

    const auto& rule = commands[0].rule;
    EXPECT_EQ(commands[0].title, "vite.js");
    EXPECT_EQ(commands[0].bundlePath, std::nullopt);
    EXPECT_EQ(rule.name, "Stop idle vite.js");
    EXPECT_EQ(rule.target, RuleTarget::command({"vite.js"}));
    // A command rule stops the process after 120 unused minutes and, unlike an app rule, sets no
    // memory limit.
    EXPECT_EQ(rule.unusedMinutes, 120);
    EXPECT_EQ(rule.memoryMB, std::nullopt);
    EXPECT_EQ(rule.action, RuleAction::terminate);
}

// Forty-five commands of 1 to 45 MiB are built; the list keeps the forty largest from tool45 down
// to tool6, and tool1 to tool5 fall away.
TEST(RuleSuggestions, OnlyTheFortyLargestCommands) {
    std::vector<ProcRow> rows;
    for (std::int32_t i = 1; i <= 45; ++i)
        rows.push_back(commandRow(i, "tool" + std::to_string(i), static_cast<std::uint64_t>(i) * MiB));
    auto commands = RuleSuggestions::commands(rows, Protection{appPID, myUID, {}, {}}, english);
    ASSERT_EQ(commands.size(), 40u);
    EXPECT_EQ(commands.front().id, "tool45");
    EXPECT_EQ(commands.back().id, "tool6");
}

// Each agent is listed with its child processes counted as helpers and their memory added in. The
// list is ordered by total memory, the helper word is singular or plural by count, and an agent
// without helpers shows only its size. The footprints come from the world helper.
TEST(RuleSuggestions, AgentSessionsWithTheirHelpers) {
    auto w = world({proc(100, 1, "claude"), proc(101, 100, "node"), proc(102, 100, "node"),
                    proc(200, 1, "codex"), proc(300, 1, "aider"), proc(301, 300, "python")});
    auto agents = RuleSuggestions::agents(w, false, english);
    struct Row {
        std::string detail;
        std::uint64_t memory;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> listed;
    for (const auto& a : agents)
        listed.push_back({a.detail, a.memory});
    EXPECT_EQ(listed, (std::vector<Row>{{"601 MB with 1 helper", 601 * MiB},
                                        {"303 MB with 2 helpers", 303 * MiB},
                                        {"200 MB", 200 * MiB}}));
}

TEST(RuleSuggestions, TheRuleToAdd) {
    // Listed rows are made switched off and not in Log Only, so the check below proves the
    // returned rule sets both itself.
    auto suggestion = [](std::string id, std::string name) {
        RuleSuggestion s;
        s.id = id;
        s.rule = ruleFor(RuleTarget::command({id}));
        s.rule.name = std::move(name);
        s.rule.enabled = false;
        s.rule.dryRun = false;
        return s;
    };
    const std::vector<RuleSuggestion> listed = {suggestion("puma", "Stop idle puma"),
                                                suggestion("vite.js", "Stop idle vite.js")};
    constexpr auto none = std::nullopt;
    struct Case {
        const char* what;
        TargetKind kind;
        std::optional<std::string> selection;
        const char* typed;
        bool onlyWithoutPrompt;
        std::optional<std::string> name;
        RuleTarget target = RuleTarget::command({});
        std::optional<std::int64_t> minutes = std::nullopt;
    };
    // Per the cases: a chosen row's rule is used when the row is still listed, and non-blank typed
    // text wins for commands only. The name is "Stop idle" plus the text trimmed at its ends, with
    // 120 minutes. Blank text falls back to the row, and an app with nothing chosen gives no rule.
    // Agents get the default names with 60 minutes, or 30 with the prompt flag.
    const Case cases[] = {
        {"app, nothing chosen", TargetKind::app, none, "", false, none},
        {"a chosen row", TargetKind::command, "vite.js", "", false, "Stop idle vite.js",
         RuleTarget::command({"vite.js"}), 30},
        {"a chosen row that is gone", TargetKind::command, "rails", "", false, none},
        {"typed text wins over the row", TargetKind::command, "puma", "  puma , next dev ", false,
         "Stop idle puma , next dev", RuleTarget::command({"puma", "next dev"}), 120},
        {"blank text leaves the row", TargetKind::command, "puma", " \t ", false, "Stop idle puma",
         RuleTarget::command({"puma"}), 30},
        {"commas and blanks match nothing", TargetKind::command, none, " , , ", false, "Stop idle , ,",
         RuleTarget::command({}), 120},
        {"typed text counts only for commands", TargetKind::app, none, "puma", false, none},
        {"agents", TargetKind::agent, none, "", false, "Idle AI agent sessions",
         RuleTarget::agentSession(Rule::defaultAgentNames(), false), 60},
        {"agents never prompted", TargetKind::agent, none, "", true,
         "Claude Code sessions that never got a prompt",
         RuleTarget::agentSession(Rule::defaultAgentNames(), true), 30},
    };
    for (const auto& c : cases) {
        auto rule = RuleSuggestions::rule(c.kind, c.selection, c.typed, c.onlyWithoutPrompt, listed);
        ASSERT_EQ(rule.has_value(), c.name.has_value()) << c.what;
        if (!rule)
            continue;
        EXPECT_EQ(rule->name, *c.name) << c.what;
        EXPECT_EQ(rule->target, c.target) << c.what;
        EXPECT_EQ(rule->unusedMinutes, c.minutes) << c.what;
        // Every rule added starts switched on in Log Only, as a new rule of its own.
        EXPECT_TRUE(rule->enabled && rule->dryRun) << c.what;
        // Ids differ from the listed rules', so picking a row yields a new rule rather than the
        // listed one.
        EXPECT_NE(rule->id, listed[0].rule.id) << c.what;
        EXPECT_NE(rule->id, listed[1].rule.id) << c.what;
    }
    // Each time, a fresh rule.
    EXPECT_NE(RuleSuggestions::rule(TargetKind::agent, none, "", false, {})->id,
              RuleSuggestions::rule(TargetKind::agent, none, "", false, {})->id);
}

TEST(RuleSuggestions, TypedTextOfCommasOnlyMakesARuleThatMatchesNothing) {
    // Commas alone still give a rule, but with no patterns: at a fixed date RuleStatus finds no
    // match among either process.
    auto rule = RuleSuggestions::typedRule(" , , ");
    ASSERT_TRUE(rule);
    auto w = world({proc(100, 1, "node", {"node", "server.js"}), proc(200, 1, "ruby", {"ruby", "a b"})});
    EXPECT_TRUE(RuleStatus(*rule, w, Date{1e9}).matches.empty());
}

TEST(RuleSuggestions, WhatTheSheetSaysAboutTheRule) {
    // The mail app's 300 MB suggests 512 MB, and its 60 unused minutes read as "1h".
    auto rule = RuleSuggestions::apps({appRow(10, "mail", 300 * MiB)}, "", nameOf, english)[0].rule;
    EXPECT_EQ(
        RuleSuggestions::description(rule, english),
        "Relaunch when unused for 1h and using over 512 MB. Starts in Log Only, so it only writes what it "
        "would do to Activity.");
    EXPECT_EQ(RuleSuggestions::prompt(TargetKind::app), "Choose an app.");
    EXPECT_EQ(RuleSuggestions::prompt(TargetKind::command),
              "Choose a process or type part of its command line.");
    // The boolean changes the header only for agents, where it selects the sessions that never got
    // a prompt.
    EXPECT_EQ(RuleSuggestions::listHeader(TargetKind::app, true), "Apps running now");
    EXPECT_EQ(RuleSuggestions::listHeader(TargetKind::command, true), "Commands running now");
    EXPECT_EQ(RuleSuggestions::listHeader(TargetKind::agent, false),
              "AI agent sessions running now, with everything they started");
    EXPECT_EQ(RuleSuggestions::listHeader(TargetKind::agent, true),
              "Claude Code sessions running now that never got a prompt");
}

} // namespace
} // namespace pelmora
