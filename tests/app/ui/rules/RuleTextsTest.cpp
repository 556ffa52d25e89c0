/*
 * Checks the English texts that explain a rule in the editor, and the list row built for a rule
 * from its status. Each test builds a command rule with ruleFor and sets only the fields under
 * test. It then compares the whole footer, detail, value or row with an exact expected string, so
 * any change of wording in RuleTexts or RuleRow must be matched here. Table-driven cases carry a
 * label that is streamed into the failure message, which tells which case broke.
 */
#include "app/ui/rules/RuleTexts.h"
#include "app/model/rules/RuleStatus.h"
#include "app/ui/rules/RuleRows.h"
#include "support/Locales.h"
#include "support/Worlds.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using namespace testing;

// Builds a node command rule with only its enabled and dry-run flags set, so modeFooter can be
// checked on all four combinations.
Rule withFlags(bool enabled, bool dryRun) {
    auto rule = ruleFor(RuleTarget::command({"node"}));
    rule.enabled = enabled;
    rule.dryRun = dryRun;
    return rule;
}

// A disabled rule reads as doing nothing whatever its dry-run flag. Dry-run changes the footer
// only for an enabled rule.
TEST(RuleTexts, WhatTheModeDoes) {
    EXPECT_EQ(RuleTexts::modeFooter(withFlags(false, false)), "The rule does nothing.");
    EXPECT_EQ(RuleTexts::modeFooter(withFlags(false, true)), "The rule does nothing.");
    EXPECT_EQ(RuleTexts::modeFooter(withFlags(true, true)),
              "Writes what the rule would do to Activity without doing it.");
    EXPECT_EQ(RuleTexts::modeFooter(withFlags(true, false)),
              "Acts on every match that meets the conditions, at most once every 10 minutes per match.");
}

TEST(RuleTexts, WhenASubjectCountsAsUnused) {
    // Tail with its own leading space, appended to the command footer. In this table it appears
    // only in the case that has onlyWhenTight true and a condition set; with tight false, or with
    // no condition at all, it is absent.
    const std::string tight =
        " Memory is tight while Linux reports memory pressure, or after swap grew by 512 MB in 15 minutes.";
    const std::string command = "A process counts as unused while its CPU stays under 1%. Pelmora starts "
                                "counting when it starts watching.";
    // One row per mix of target and condition. An unset optional leaves the rule's field empty.
    // The footer pairs the text with a flag, and in these cases that flag is true only for the
    // missing-condition warning.
    struct Case {
        const char* what;
        RuleTarget target;
        std::optional<std::int64_t> minutes;
        std::optional<std::int64_t> megabytes;
        std::optional<bool> onlyWhenTight;
        RuleTexts::Footer footer;
    };
    const Case cases[] = {
        {"no condition",
         RuleTarget::command({"node"}),
         std::nullopt,
         std::nullopt,
         true,
         {"Pick at least one condition. Without one the rule never acts.", true}},
        {"app",
         RuleTarget::app("mail", "Mail"),
         60,
         std::nullopt,
         std::nullopt,
         {"An app counts as unused from the moment it stops being the frontmost app.", false}},
        {"command by memory alone",
         RuleTarget::command({"node"}),
         std::nullopt,
         512,
         false,
         {command, false}},
        {"command when tight",
         RuleTarget::command({"node"}),
         30,
         std::nullopt,
         true,
         {command + tight, false}},
        {"sessions never prompted",
         RuleTarget::emptyClaudeSession(),
         30,
         std::nullopt,
         std::nullopt,
         {"A session counts as unused while every one of its processes stays under 1% CPU. Pelmora starts "
          "counting when it starts watching.",
          false}},
    };
    // Each case starts from a fresh rule so nothing leaks between cases. All three condition
    // fields are assigned, nullopt included, which overwrites whatever ruleFor put there.
    for (const auto& c : cases) {
        auto rule = ruleFor(c.target);
        rule.unusedMinutes = c.minutes;
        rule.memoryMB = c.megabytes;
        rule.onlyWhenTight = c.onlyWhenTight;
        EXPECT_EQ(RuleTexts::conditionFooter(rule), c.footer) << c.what;
    }
    // targetFooter takes only a target kind, not a rule.
    EXPECT_EQ(RuleTexts::targetFooter(TargetKind::app), "Apps are listed by the memory they use now.");
}

TEST(RuleTexts, MatchRows) {
    Decision match;
    match.memory = 512 * MiB;
    match.unusedSince = Date{1000};
    // now is 3900 s after unusedSince: 65 minutes, which reads as 1h 5m. 512 MiB is shown as 512
    // MB.
    EXPECT_EQ(RuleTexts::matchDetail(match, Date{1000 + 3900}, english), "512 MB, unused for 1h 5m");
    EXPECT_EQ(RuleTexts::matchValue(true), "Past the limit");
    EXPECT_EQ(RuleTexts::matchValue(false), "Within the limit");
    // With the second argument true, the value no longer depends on due and reads the same for
    // both.
    for (bool due : {true, false})
        EXPECT_EQ(RuleTexts::matchValue(due, true), "App in front unknown");

    struct Case {
        std::size_t count;
        std::optional<std::string> more;
    };
    // moreMatches gives nothing up to 12 matches, then counts those beyond 12: 13 gives 1 more and
    // 40 gives 28 more.
    for (const auto& c :
         {Case{0, std::nullopt}, Case{12, std::nullopt}, Case{13, "and 1 more"}, Case{40, "and 28 more"}})
        EXPECT_EQ(RuleTexts::moreMatches(c.count), c.more) << c.count;
}

// The mode text follows enabled and dryRun (Off, Log Only, On). The status counts matches and
// those past the limit. In these cases the first flag is set when some match is past the limit,
// and the second when the mode reads On.
TEST(RuleRows, ModeStatusAndTheirTones) {
    // Node processes of 500 and 600 MiB unused since 500 and 600 s: at 2400 s both are past 30 minutes.
    auto nodes = world({proc(500, 1, "node"), proc(600, 1, "node")});
    const Date now{2400};
    struct Case {
        const char* what;
        bool enabled;
        bool dryRun;
        std::optional<std::int64_t> minutes;
        RuleRow row;
    };
    // Summary for a notify rule at 30 minutes. At 60 minutes it reads 1h, and with no minutes it
    // becomes Needs a condition.
    const char* summary = "Notify when unused for 30m";
    const Case cases[] = {
        {"off yet past its limits",
         false,
         true,
         30,
         {"Test rule", summary, "2 matches running, 2 past the limit", true, "Off", false}},
        {"log only",
         true,
         true,
         30,
         {"Test rule", summary, "2 matches running, 2 past the limit", true, "Log Only", false}},
        {"on within its limits",
         true,
         false,
         60,
         {"Test rule", "Notify when unused for 1h", "2 matches running", false, "On", true}},
        {"without a condition",
         true,
         false,
         std::nullopt,
         {"Test rule", "Needs a condition", "2 matches running", false, "On", true}},
    };
    for (const auto& c : cases) {
        auto rule = ruleFor(RuleTarget::command({"node"}));
        rule.action = RuleAction::notify;
        rule.enabled = c.enabled;
        rule.dryRun = c.dryRun;
        rule.unusedMinutes = c.minutes;
        // The status is built from the rule after its fields are set, so the case's minutes decide
        // the past-the-limit count. At 60 minutes neither process is past it, and the status drops
        // that part.
        EXPECT_EQ(RuleRow::of(rule, RuleStatus(rule, nodes, now), english), c.row) << c.what;
    }
    auto nothing = ruleFor(RuleTarget::command({"ruby"}));
    // A ruby rule matches neither node process, so the row has no status at all rather than a zero
    // count.
    EXPECT_EQ(RuleRow::of(nothing, RuleStatus(nothing, nodes, now), english).status, std::nullopt);
}

} // namespace
} // namespace pelmora
