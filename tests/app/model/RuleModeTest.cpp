/*
 * Checks how a rule's mode is read from and written into its enabled and dryRun flags, the mode
 * titles in display order, and which target kind each rule target has, along with the raw strings
 * the kinds map to and from.
 */
#include "app/model/rules/RuleMode.h"
#include "app/model/processes/TargetKind.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

// Only the two mode flags are set; the rest stay as Rule's defaults.
Rule withFlags(bool enabled, bool dryRun) {
    Rule rule;
    rule.enabled = enabled;
    rule.dryRun = dryRun;
    return rule;
}

TEST(RuleMode, ReadFromBothFlags) {
    struct Case {
        bool enabled;
        bool dryRun;
        RuleMode mode;
    };
    // Any disabled rule reads as off whatever dryRun says; dryRun decides between Log Only and On
    // only once the rule is enabled.
    const Case cases[] = {
        {false, false, RuleMode::off},
        {false, true, RuleMode::off},
        {true, true, RuleMode::logOnly},
        {true, false, RuleMode::on},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RuleModes::of(withFlags(c.enabled, c.dryRun)), c.mode) << c.enabled << c.dryRun;
}

TEST(RuleMode, WrittenIntoBothFlags) {
    struct Case {
        RuleMode mode;
        bool enabled;
        bool dryRun;
    };
    // Off writes dryRun as true, so going from off back to Log Only needs only enabled to change.
    const Case cases[] = {
        {RuleMode::off, false, true},
        {RuleMode::logOnly, true, true},
        {RuleMode::on, true, false},
    };
    // Whatever the flags were before, the mode alone decides them, and reads back as written.
    for (const auto& c : cases)
        for (bool enabled : {false, true})
            for (bool dryRun : {false, true}) {
                auto rule = withFlags(enabled, dryRun);
                RuleModes::apply(c.mode, rule);
                EXPECT_EQ(rule.enabled, c.enabled);
                EXPECT_EQ(rule.dryRun, c.dryRun);
                EXPECT_EQ(RuleModes::of(rule), c.mode);
            }
}

TEST(RuleMode, SwitchingLogOnlyOffAndBackChangesOnlyEnabled) {
    auto rule = withFlags(true, true);
    RuleModes::apply(RuleMode::off, rule);
    EXPECT_TRUE(rule.dryRun);
    auto off = rule;
    RuleModes::apply(RuleMode::logOnly, rule);
    // The expected value is the off rule with enabled set, so any other field changed by the
    // switch would break the equality.
    off.enabled = true;
    EXPECT_EQ(rule, off);
}

TEST(RuleMode, TitlesInOrder) {
    std::vector<std::string_view> titles;
    for (auto mode : RuleModes::allCases)
        titles.push_back(RuleModes::title(mode));
    EXPECT_EQ(titles, (std::vector<std::string_view>{"Off", "Log Only", "On"}));
}

TEST(TargetKind, OfEveryTarget) {
    struct Case {
        RuleTarget target;
        TargetKind kind;
    };
    // An app target with an empty id and name still counts as an app.
    const Case cases[] = {
        {RuleTarget::app("org.slack.Slack", "Slack"), TargetKind::app},
        {RuleTarget::app("", ""), TargetKind::app},
        {RuleTarget::command({"vite"}), TargetKind::command},
        {RuleTarget::agentSession({"claude", "codex"}, false), TargetKind::agent},
        {RuleTarget::emptyClaudeSession(), TargetKind::agent},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TargetKinds::of(c.target), c.kind) << TargetKinds::rawValue(c.kind);
}

TEST(TargetKind, RawValuesAreTheCaseNames) {
    std::vector<std::string_view> raw;
    for (auto kind : TargetKinds::allCases) {
        raw.push_back(TargetKinds::rawValue(kind));
        EXPECT_EQ(TargetKinds::fromRawValue(TargetKinds::rawValue(kind)), kind);
    }
    EXPECT_EQ(raw, (std::vector<std::string_view>{"app", "command", "agent"}));
    // The lookup is exact: a different case, a plural or an empty string gives nullopt.
    for (std::string_view unknown : {"App", "agents", ""})
        EXPECT_EQ(TargetKinds::fromRawValue(unknown), std::nullopt) << unknown;
}

} // namespace
} // namespace pelmora
