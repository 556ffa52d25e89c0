/*
 * Checks the one-line text RuleSummary::of builds from a rule's action, unused time, memory
 * threshold and tightness flag, in English and under a German locale, and the order and titles
 * RuleActions gives its actions. Each case pairs a rule made by the local helper with the exact
 * summary expected.
 */
#include "app/model/rules/RuleSummary.h"
#include "support/Locales.h"

#include <gtest/gtest.h>

#include <limits>

namespace pelmora {
namespace {

using testing::english;

// Sets only the four fields the summary reads. Every other field keeps a fresh Rule's default, so
// each case's text depends on these arguments alone.
Rule rule(RuleAction action, std::optional<std::int64_t> minutes, std::optional<std::int64_t> megabytes,
          std::optional<bool> onlyWhenTight = std::nullopt) {
    Rule rule;
    rule.action = action;
    rule.unusedMinutes = minutes;
    rule.memoryMB = megabytes;
    rule.onlyWhenTight = onlyWhenTight;
    return rule;
}

TEST(RuleSummary, ActionAndConditions) {
    constexpr auto none = std::nullopt;
    // The int64 extremes drive the edge cases below. The smallest value and other negatives
    // summarise as under a minute or Zero KB. The largest becomes whole days and hours, or
    // petabytes, without wrapping.
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    constexpr auto least = std::numeric_limits<std::int64_t>::min();
    struct Case {
        Rule rule;
        const char* summary;
    };
    // Units step by 1024, so 1000 MB is about 0.977 GB, shown to two decimals as 0.98, while 1024
    // MB is exactly 1 GB.
    const Case cases[] = {
        {rule(RuleAction::quit, 120, 1024, true),
         "Quit when unused for 2h and using over 1 GB and memory is tight"},
        {rule(RuleAction::relaunch, none, 512), "Relaunch when using over 512 MB"},
        {rule(RuleAction::terminate, 30, 2048), "Terminate when unused for 30m and using over 2 GB"},
        {rule(RuleAction::lowerPriority, 1440, none, false), "Lower Priority when unused for 1d"},
        {rule(RuleAction::notify, 90, none), "Notify when unused for 1h 30m"},
        {rule(RuleAction::notify, none, 1000), "Notify when using over 0.98 GB"},
        // Without a condition the rule never acts, whatever else it holds.
        {rule(RuleAction::quit, none, none, true), "Needs a condition"},
        {rule(RuleAction::notify, none, none), "Needs a condition"},
        // Limits only a hand-edited file can hold: no figure wraps around.
        {rule(RuleAction::quit, -5, none), "Quit when unused for <1m"},
        {rule(RuleAction::quit, least, none), "Quit when unused for <1m"},
        {rule(RuleAction::quit, most, none), "Quit when unused for 104,249,991,374d 7h"},
        {rule(RuleAction::quit, none, -1, true), "Quit when using over Zero KB and memory is tight"},
        {rule(RuleAction::quit, none, least), "Quit when using over Zero KB"},
        {rule(RuleAction::quit, 60, most), "Quit when unused for 1h and using over 8,192 PB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RuleSummary::of(c.rule, english), c.summary);
}

TEST(RuleSummary, FiguresFollowTheLocale) {
    // 1536 MB is 1536 / 1024 = 1.5 GB. The de_DE locale writes the decimal separator as a comma
    // while the words stay English.
    EXPECT_EQ(RuleSummary::of(rule(RuleAction::quit, 120, 1536), Locale{"de_DE"}),
              "Quit when unused for 2h and using over 1,5 GB");
}

TEST(RuleSummary, ActionTitles) {
    std::vector<std::string_view> titles;
    // The expected list fixes both the order of allCases and each title, including the two-word
    // Lower Priority.
    for (auto action : RuleActions::allCases)
        titles.push_back(RuleActions::title(action));
    EXPECT_EQ(titles,
              (std::vector<std::string_view>{"Notify", "Terminate", "Quit", "Relaunch", "Lower Priority"}));
}

} // namespace
} // namespace pelmora
