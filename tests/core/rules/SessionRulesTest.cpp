#include "core/projects/Projects.h"
#include "core/rules/RuleEngine.h"
#include "core/suggestions/Advisor.h"
#include "support/Locales.h"
#include "support/SessionTree.h"
#include "support/Worlds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace pelmora {
namespace {

using namespace testing;

std::vector<std::int32_t> actedOn(const std::vector<Decision>& decisions) {
    auto pids = pidsOf(decisions);
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::vector<std::int32_t> passedOverPids(const std::vector<const ProcRow*>& rows) {
    std::vector<std::int32_t> pids;
    for (const auto* row : rows)
        pids.push_back(row->sample.pid);
    std::sort(pids.begin(), pids.end());
    return pids;
}

// Broad rules, as a careless user writes them: they act on the user's processes but never on what the
// session or Pelmora stands on, and they name what they pass over.
TEST(SessionRules, BroadRulesPassOverTheSession) {
    World w = sessionWorld();
    struct Case {
        std::string what;
        RuleTarget target;
        std::vector<std::int32_t> acted;
        std::vector<std::int32_t> passedOver;
    };
    for (const auto& c : std::vector<Case>{
             {"command bash", RuleTarget::command({"bash"}), {otherShellPID, subshellPID}, {shellPID}},
             {"command xvfb", RuleTarget::command({"xvfb"}), {}, {xinitPID, xServerPID}},
             {"command dbus", RuleTarget::command({"dbus"}), {}, {busRunnerPID, busPID}},
             {"command pelmora", RuleTarget::command({"pelmora"}), {}, {appPID}},
             {"command xterm", RuleTarget::command({"xterm"}), {otherTerminalPID}, {terminalPID}},
             // The session shell's tree is the session's: neither it nor a shell inside it is a session
             // of the rule's; the other terminal's shell is, with what it runs.
             {"agent bash",
              RuleTarget::agentSession({"bash"}, false),
              {otherShellPID, serverPID},
              {shellPID}},
             {"agent openbox", RuleTarget::agentSession({"openbox"}, false), {}, {windowManagerPID}},
         }) {
        SCOPED_TRACE(c.what);
        auto rule = ruleFor(c.target);
        EXPECT_EQ(actedOn(RuleEngine::candidates(rule, w)), c.acted);
        rule.unusedMinutes = std::nullopt;
        rule.memoryMB = 0;
        EXPECT_EQ(actedOn(RuleEngine::decisions({rule}, w, Date{1e9}, {})), c.acted);
        EXPECT_EQ(passedOverPids(RuleEngine::sessionMatches(rule, w)), c.passedOver);
    }
    EXPECT_TRUE(RuleEngine::sessionMatches(ruleFor(RuleTarget::app("org.x.X", "X")), w).empty());
}

TEST(SessionRules, ProjectsLeaveTheSessionOut) {
    World w = sessionWorld();
    std::vector<ProcRow> rows = w.rows;
    for (auto& row : rows)
        row.project = "/home/me/srv";
    w.rows = std::move(rows);
    auto groups = Projects::groups(w, {});
    ASSERT_EQ(groups.size(), 1u);
    std::vector<std::int32_t> pids;
    for (const auto& row : groups.front().rows)
        pids.push_back(row.sample.pid);
    // Shells and terminals of the user's are never listed; of the rest only the server is the user's.
    EXPECT_EQ(pids, (std::vector<std::int32_t>{otherTerminalPID, serverPID}));
}

// Everything is large and long unused: the advisor still names none of what it may not act on.
TEST(SessionRules, SuggestionsLeaveTheSessionOut) {
    World w = sessionWorld();
    std::vector<ProcRow> rows = w.rows;
    for (auto& row : rows) {
        row.sample.footprint = GiB;
        row.unusedSince = Date{0};
    }
    w.rows = std::move(rows);
    SystemMemory memory;
    memory.total = 16 * GiB;
    auto found = Advisor().suggestions(
        w, memory, Date{1e9}, [](std::int32_t) { return std::vector<int>{}; }, english, {},
        [](const std::string&) { return std::optional<std::string>(); });
    std::set<std::int32_t> suggested;
    for (const auto& suggestion : found)
        suggested.insert(suggestion.pids.begin(), suggestion.pids.end());
    EXPECT_TRUE(suggested.contains(serverPID));
    for (const auto& row : w.rows)
        if (!w.mayActOn(row.sample)) {
            EXPECT_FALSE(suggested.contains(row.sample.pid)) << row.sample.pid;
        }
}

} // namespace
} // namespace pelmora
