#pragma once

#include "app/model/processes/TargetKind.h"
#include "app/model/text/UserLocale.h"
#include "core/model/ProcRow.h"
#include "core/rules/Rule.h"
#include "core/rules/World.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// One row of the New Rule sheet: something running now and the rule that choosing it makes.
struct RuleSuggestion {
    // The app's desktop id, the command's match text or the agent session's subject key.
    std::string id;
    std::string title;
    std::string detail;
    // The app's desktop entry, for its icon.
    std::optional<std::string> bundlePath;
    std::uint64_t memory = 0;
    Rule rule;

    bool operator==(const RuleSuggestion&) const = default;
};

// What the New Rule sheet lists and the rule it would add.
namespace RuleSuggestions {

// The display name of the app whose desktop entry is at that path.
using NameOf = std::function<std::string(const std::string& bundlePath)>;

// The smallest of 512, 1024, 1536, 2048, 4096 and 8192 MiB above one and a half times what the app uses
// now, else 8192. Computed without wrapping, so that a huge figure never yields a small limit.
std::int64_t memoryLimit(std::uint64_t memory);

// The running apps but the application itself, largest first, each proposing to restart it when it grows.
std::vector<RuleSuggestion> apps(const std::vector<ProcRow>& rows, std::string_view ownID,
                                 const NameOf& nameOf, const Locale& locale = userLocale());
// The commands outside apps that the protection lets through, grouped by match text, the 40 largest.
std::vector<RuleSuggestion> commands(const std::vector<ProcRow>& rows, const Protection& protection,
                                     const Locale& locale = userLocale());
// The agent sessions running now, largest first; shown for information only.
std::vector<RuleSuggestion> agents(const World& world, bool onlyWithoutPrompt,
                                   const Locale& locale = userLocale());

// The sheet's rule for agents, whether or not a session runs.
Rule agentRule(bool onlyWithoutPrompt);
// The rule for typed text: "Stop idle " and the text, matching each comma-separated piece. None for a
// text of blanks only.
std::optional<Rule> typedRule(std::string_view typed);

// The rule "Add Rule" adds: the agent rule, else the typed text's, else the chosen row's while it is
// still listed. A fresh id, switched on in Log Only.
std::optional<Rule> rule(TargetKind kind, const std::optional<std::string>& selection, std::string_view typed,
                         bool onlyWithoutPrompt, const std::vector<RuleSuggestion>& listed);

// The line under the rule's name: its summary and that it starts in Log Only.
std::string description(const Rule& rule, const Locale& locale = userLocale());
// What the sheet asks for while it has no rule.
std::string_view prompt(TargetKind kind);
// The line over the list of the kind, which names the list to a screen reader too.
std::string_view listHeader(TargetKind kind, bool onlyWithoutPrompt);
inline constexpr std::string_view noAgents =
    "No agent session is running right now. The rule applies to sessions you start later.";

} // namespace RuleSuggestions
} // namespace pelmora
