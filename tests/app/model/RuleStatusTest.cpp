/*
 * Tests how RuleStatus judges a rule against a snapshot of processes: which processes match, which
 * of them are past the rule's limits at a given time, and the summary line built from those two
 * counts. The first test builds worlds from helper processes and a fixed clock. The second fills a
 * status by hand to check only the wording. The third runs the model on a controlled world until
 * the rule has acted once.
 */
#include "app/model/rules/RuleStatus.h"
#include "app/support/ControlledWorld.h"
#include "support/Worlds.h"

#include <gtest/gtest.h>

#include <functional>

namespace pelmora {
namespace {

using namespace testing;

// The first pid of each match the status counts as past the limit, in match order.
std::vector<std::int32_t> duePIDs(const RuleStatus& status) {
    // due holds subject keys, not pids, so each match's key is looked up and its first pid stands
    // for it.
    std::vector<std::int32_t> pids;
    for (const auto& match : status.matches)
        if (status.due.contains(match.subjectKey))
            pids.push_back(match.pids.front());
    return pids;
}

// The defaults give an enabled rule that acts, with no memory limit and no tight-memory condition.
Rule commandRule(std::string pattern, std::optional<std::int64_t> minutes,
                 std::optional<std::int64_t> megabytes = std::nullopt, bool onlyWhenTight = false,
                 bool enabled = true, bool dryRun = false) {
    auto rule = ruleFor(RuleTarget::command({std::move(pattern)}));
    rule.unusedMinutes = minutes;
    rule.memoryMB = megabytes;
    rule.onlyWhenTight = onlyWhenTight;
    rule.enabled = enabled;
    rule.dryRun = dryRun;
    return rule;
}

TEST(RuleStatus, MatchesAndWhatIsPastTheLimit) {
    // Three node processes of 500, 600 and 700 MiB, unused since 500, 600 and 700 s; ruby is no match.
    auto nodes =
        world({proc(500, 1, "node"), proc(600, 1, "node"), proc(700, 1, "node"), proc(800, 1, "ruby")});
    // Thirty minutes after the 600 one was last used: limits are inclusive.
    const Date now{600 + 1800};
    constexpr auto none = std::nullopt;
    struct Case {
        const char* what;
        Rule rule;
        bool tight;
        std::size_t matches;
        std::vector<std::int32_t> due;
        std::optional<std::string> line;
    };
    // At 2400 s the node processes have been unused for 1900, 1800 and 1700 s, so a 30-minute
    // limit catches 500 and 600. With both conditions and 600 MB, only 600 is past both limits.
    // Ruby, unused for 1600 s, is due at 20 minutes but not at 30. Disabled and Log Only rules are
    // still judged.
    const Case cases[] = {
        {"on", commandRule("node", 30), false, 3, {500, 600}, "3 matches running, 2 past the limit"},
        {"off, judged as if on",
         commandRule("node", 30, none, false, false),
         false,
         3,
         {500, 600},
         "3 matches running, 2 past the limit"},
        {"off in Log Only",
         commandRule("node", 30, none, false, false, true),
         false,
         3,
         {500, 600},
         "3 matches running, 2 past the limit"},
        {"without a condition", commandRule("node", none), false, 3, {}, "3 matches running"},
        {"tight-only, memory not tight",
         commandRule("node", 30, none, true),
         false,
         3,
         {},
         "3 matches running"},
        {"tight-only, memory tight",
         commandRule("node", 30, none, true),
         true,
         3,
         {500, 600},
         "3 matches running, 2 past the limit"},
        {"both conditions",
         commandRule("node", 30, 600),
         false,
         3,
         {600},
         "3 matches running, 1 past the limit"},
        {"a limit no byte count can be", commandRule("node", 30, -1), false, 3, {}, "3 matches running"},
        {"one match", commandRule("ruby", 20), false, 1, {800}, "1 match running, 1 past the limit"},
        {"one match not yet due", commandRule("ruby", 30), false, 1, {}, "1 match running"},
        {"nothing matches", commandRule("python", 0), false, 0, {}, none},
    };
    for (const auto& c : cases) {
        auto w = nodes;
        // Only memoryTight changes between cases; the rest of the world is copied from nodes.
        w.memoryTight = c.tight;
        RuleStatus status(c.rule, w, now);
        EXPECT_EQ(status.matches.size(), c.matches) << c.what;
        EXPECT_EQ(duePIDs(status), c.due) << c.what;
        EXPECT_EQ(status.due.size(), c.due.size()) << c.what;
        EXPECT_EQ(status.line(), c.line) << c.what;
    }
}

TEST(RuleStatus, CountsInTheLine) {
    struct Case {
        std::size_t matches;
        std::size_t due;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {0, 0, std::nullopt},
        {1, 0, "1 match running"},
        {2, 0, "2 matches running"},
        {1, 1, "1 match running, 1 past the limit"},
        {12, 1, "12 matches running, 1 past the limit"},
        {1500, 1200, "1500 matches running, 1200 past the limit"},
    };
    for (const auto& c : cases) {
        // A default status filled with empty matches and made-up keys, so only the counts reach
        // the line.
        RuleStatus status;
        status.matches.resize(c.matches);
        // The keys are the decimal strings 0 up to due minus one, all distinct, so the set's size
        // equals the case's due count.
        for (std::size_t i = 0; i < c.due; ++i)
            status.due.insert(std::to_string(i));
        EXPECT_EQ(status.line(), c.line) << c.matches << " " << c.due;
    }
}

TEST(RuleStatus, ARuleThatJustActedStillCountsItsSubjects) {
    ControlledWorld t;
    Rule rule;
    rule.id = Uuid::random();
    rule.name = "Keep it small";
    rule.enabled = true;
    rule.dryRun = false;
    rule.target = RuleTarget::command({"builder"});
    rule.memoryMB = 100;
    t.h.store().saveRules({rule});
    t.start();
    // Waits until the model has logged an action, then checks that there was exactly one.
    spinUntil([&] { return !t.h.model->activityLog().entries().empty(); });
    ASSERT_EQ(t.h.model->activityLog().entries().size(), 1u);

    // Built from the model's own process lines after the action, with no time given.
    RuleStatus status(rule, t.h.model->processLines());
    ASSERT_EQ(status.matches.size(), 1u);
    EXPECT_EQ(status.matches[0].pids, std::vector<std::int32_t>{500});
    EXPECT_EQ(status.due.size(), 1u);
    EXPECT_EQ(status.line(), "1 match running, 1 past the limit");
}

} // namespace
} // namespace pelmora
