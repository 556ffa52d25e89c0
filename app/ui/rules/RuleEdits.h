#pragma once

#include "app/model/processes/TargetKind.h"
#include "core/rules/Rule.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The rule editor's writes into a rule, and the pattern text its command and agent fields hold.
namespace pelmora::RuleEdits {

// The pieces between commas with blanks and tabs trimmed, in order, duplicates kept; pieces left empty
// are dropped, so that no blank pattern can match every command line.
std::vector<std::string> splitPatterns(std::string_view text);
// "vite, next dev".
std::string joinPatterns(const std::vector<std::string>& patterns);

// What the pattern field shows for the target; none for an app, which leaves the field as it is.
std::optional<std::string> patternsText(const RuleTarget& target);
// The target with the field's patterns. Sessions that never got a prompt become agent sessions named
// by the field, still without a prompt only; an app target stays as it is. An empty list is written too.
RuleTarget withPatterns(const RuleTarget& target, std::string_view text);

// Makes the rule watch that kind of thing afresh and keeps its action only where the kind offers it.
// Returns the new text of the pattern field; none when it stays.
std::optional<std::string> setKind(Rule& rule, TargetKind kind);

// The toggle for sessions that never got a prompt is offered where such sessions exist (Claude Code's
// daemon folder is there) and wherever the rule already asks for them, so that it can be switched off.
bool promptToggleShown(const RuleTarget& target, bool daemonFolderExists);
bool promptToggleOn(const RuleTarget& target);
RuleTarget withOnlyWithoutPrompt(const RuleTarget& target, bool on);

// Switched off, the condition is left out of the stored rule rather than stored as false.
void setOnlyWhenTight(Rule& rule, bool on);

} // namespace pelmora::RuleEdits
