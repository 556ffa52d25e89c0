/*
 * Tests the helpers behind the rule form's target fields. They split the comma-separated pattern
 * field into patterns, write those patterns into a target of each kind and turn a target back into
 * field text. They also switch a rule's kind along with the action it may keep, drive the toggle
 * for sessions without a prompt, and set the tight-memory switch. Most tests are case tables run
 * in a loop, with each failure tagged by the case's text or label. One test passes the split
 * through RuleEngine on a small world, and the kind test checks that the text setKind returns
 * round-trips through withPatterns.
 */
#include "app/ui/rules/RuleEdits.h"
#include "core/rules/RuleEngine.h"
#include "support/Worlds.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using namespace testing;
using Patterns = std::vector<std::string>;

// Pieces between commas are trimmed of spaces and tabs and dropped when blank, while duplicates,
// inner spaces and slashes are kept: " vite ,  ,next dev,, " yields exactly "vite" and "next dev".
TEST(RuleEdits, PatternTextSplitAtCommasAndTrimmed) {
    struct Case {
        const char* text;
        Patterns patterns;
    };
    const Case cases[] = {
        {" vite ,  ,next dev,, ", {"vite", "next dev"}},
        {"", {}},
        {" , ,\t, ", {}},
        {"\tpuma\t", {"puma"}},
        {"next dev", {"next dev"}},
        {"a,a", {"a", "a"}},
        {"vite/bin/vite.js, next dev", {"vite/bin/vite.js", "next dev"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RuleEdits::splitPatterns(c.text), c.patterns) << "'" << c.text << "'";
}

// Only the pattern list is replaced: an agent session keeps its prompt flag, an empty Claude
// session becomes an agent session with the flag set, and an app target comes back unchanged.
TEST(RuleEdits, PatternsWrittenIntoEachKindOfTarget) {
    struct Case {
        const char* what;
        RuleTarget before;
        const char* text;
        RuleTarget after;
    };
    const Case cases[] = {
        {"command", RuleTarget::command({"old"}), " vite ,  ,next dev,, ",
         RuleTarget::command({"vite", "next dev"})},
        {"command cleared", RuleTarget::command({"old"}), "", RuleTarget::command({})},
        {"agents keep their prompt flag", RuleTarget::agentSession({"claude"}, true), "codex, aider",
         RuleTarget::agentSession({"codex", "aider"}, true)},
        {"agents without prompt flag", RuleTarget::agentSession({"claude"}, false), "codex",
         RuleTarget::agentSession({"codex"}, false)},
        {"sessions without a prompt become agent sessions", RuleTarget::emptyClaudeSession(), "claude",
         RuleTarget::agentSession({"claude"}, true)},
        {"an app stays", RuleTarget::app("mail", "Mail"), "vite", RuleTarget::app("mail", "Mail")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RuleEdits::withPatterns(c.before, c.text), c.after) << c.what;
}

// The text is only commas, spaces and tabs, so no pattern survives. The rule must then match
// neither process, not even the ruby one whose argument holds a space.
TEST(RuleEdits, BlankPiecesNeverMakeARuleThatMatchesEverything) {
    auto rule = ruleFor(RuleEdits::withPatterns(RuleTarget::command({"x"}), " , \t ,, "));
    auto w = world({proc(100, 1, "node", {"node", "server.js"}), proc(200, 1, "ruby", {"ruby", "a b"})});
    EXPECT_TRUE(RuleEngine::candidates(rule, w).empty());
}

// Patterns are joined with ", ". An empty command gives "", an empty Claude session shows
// "claude", and an app gives nullopt because it has no pattern field.
TEST(RuleEdits, TextThePatternFieldShows) {
    EXPECT_EQ(RuleEdits::patternsText(RuleTarget::command({"vite", "next dev"})), "vite, next dev");
    EXPECT_EQ(RuleEdits::patternsText(RuleTarget::command({})), "");
    EXPECT_EQ(RuleEdits::patternsText(RuleTarget::agentSession({"claude", "codex"}, false)), "claude, codex");
    EXPECT_EQ(RuleEdits::patternsText(RuleTarget::emptyClaudeSession()), "claude");
    EXPECT_EQ(RuleEdits::patternsText(RuleTarget::app("mail", "Mail")), std::nullopt);
}

// Switching kind resets the target to the new kind's empty or default form. The action is kept
// only where the new kind allows it, and otherwise becomes notify. Per the cases, terminate
// survives into command but not app, quit into app but not command, relaunch not into agent, and
// notify and lowerPriority always survive. The returned text is nullopt for app.
TEST(RuleEdits, ChangingTheKind) {
    const auto defaults = RuleTarget::agentSession(Rule::defaultAgentNames(), false);
    // The default agent names, in order, joined as patternsText joins them.
    const std::string defaultText =
        "claude, codex, gemini, opencode, aider, goose, cursor-agent, amp, copilot";
    struct Case {
        const char* what;
        RuleTarget before;
        RuleAction action;
        TargetKind kind;
        RuleTarget after;
        RuleAction kept;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"command to app drops terminate", RuleTarget::command({"vite"}), RuleAction::terminate,
         TargetKind::app, RuleTarget::app("", ""), RuleAction::notify, std::nullopt},
        {"command to app keeps notify", RuleTarget::command({"vite"}), RuleAction::notify, TargetKind::app,
         RuleTarget::app("", ""), RuleAction::notify, std::nullopt},
        {"agents to app keeps quit", defaults, RuleAction::quit, TargetKind::app, RuleTarget::app("", ""),
         RuleAction::quit, std::nullopt},
        {"app to agents drops relaunch", RuleTarget::app("mail", "Mail"), RuleAction::relaunch,
         TargetKind::agent, defaults, RuleAction::notify, defaultText},
        {"app to agents keeps lower priority", RuleTarget::app("mail", "Mail"), RuleAction::lowerPriority,
         TargetKind::agent, defaults, RuleAction::lowerPriority, defaultText},
        {"agents to command keeps terminate", RuleTarget::emptyClaudeSession(), RuleAction::terminate,
         TargetKind::command, RuleTarget::command({}), RuleAction::terminate, ""},
        {"app to command drops quit", RuleTarget::app("mail", "Mail"), RuleAction::quit, TargetKind::command,
         RuleTarget::command({}), RuleAction::notify, ""},
    };
    for (const auto& c : cases) {
        // The action is set before setKind, because setKind may replace it.
        auto rule = ruleFor(c.before);
        rule.action = c.action;
        auto text = RuleEdits::setKind(rule, c.kind);
        EXPECT_EQ(rule.target, c.after) << c.what;
        EXPECT_EQ(rule.action, c.kept) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
        // Saving the text the kind set gives back the target just written.
        if (text) {
            EXPECT_EQ(RuleEdits::withPatterns(rule.target, *text), rule.target) << c.what;
        }
    }
}

// The toggle is shown when the daemon folder flag is true or the toggle is already on, so plain
// agents without the daemon folder are the only hidden case. It counts as on both for agent
// sessions with the flag and for empty Claude sessions.
TEST(RuleEdits, TheToggleForSessionsWithoutAPrompt) {
    struct Case {
        const char* what;
        RuleTarget target;
        bool daemon;
        bool shown;
        bool on;
    };
    const Case cases[] = {
        {"agents, no daemon folder", RuleTarget::agentSession({"claude"}, false), false, false, false},
        {"agents, daemon folder", RuleTarget::agentSession({"claude"}, false), true, true, false},
        {"without prompt, no daemon folder", RuleTarget::agentSession({"claude"}, true), false, true, true},
        {"sessions never prompted", RuleTarget::emptyClaudeSession(), false, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RuleEdits::promptToggleShown(c.target, c.daemon), c.shown) << c.what;
        EXPECT_EQ(RuleEdits::promptToggleOn(c.target), c.on) << c.what;
    }

    // The flag is set as given, and an empty Claude session becomes agentSession({"claude"}, flag)
    // whichever value is passed.
    EXPECT_EQ(RuleEdits::withOnlyWithoutPrompt(RuleTarget::agentSession({"claude", "codex"}, false), true),
              RuleTarget::agentSession({"claude", "codex"}, true));
    EXPECT_EQ(RuleEdits::withOnlyWithoutPrompt(RuleTarget::emptyClaudeSession(), false),
              RuleTarget::agentSession({"claude"}, false));
    EXPECT_EQ(RuleEdits::withOnlyWithoutPrompt(RuleTarget::emptyClaudeSession(), true),
              RuleTarget::agentSession({"claude"}, true));
}

// Switching off stores nullopt rather than false, so the saved JSON has no onlyWhenTight key at
// all.
TEST(RuleEdits, TightMemorySwitchedOffIsLeftOutOfTheStoredRule) {
    auto rule = ruleFor(RuleTarget::command({"vite"}));
    RuleEdits::setOnlyWhenTight(rule, true);
    EXPECT_EQ(rule.onlyWhenTight, true);
    RuleEdits::setOnlyWhenTight(rule, false);
    EXPECT_EQ(rule.onlyWhenTight, std::nullopt);
    EXPECT_FALSE(rule.toJson().contains("onlyWhenTight"));
}

} // namespace
} // namespace pelmora
