#include "app/ui/rules/RuleEdits.h"

#include "app/ui/rules/RuleChoices.h"
#include "core/text/Split.h"
#include "core/text/Text.h"

namespace pelmora::RuleEdits {

std::vector<std::string> splitPatterns(std::string_view text) {
    std::vector<std::string> patterns;
    for (auto piece : text::split(text, ','))
        if (auto trimmed = text::trimmingBlanks(piece); !trimmed.empty())
            patterns.emplace_back(trimmed);
    return patterns;
}

std::string joinPatterns(const std::vector<std::string>& patterns) {
    std::string text;
    for (const auto& pattern : patterns)
        text += (text.empty() ? "" : ", ") + pattern;
    return text;
}

std::optional<std::string> patternsText(const RuleTarget& target) {
    if (const auto* command = target.as<RuleTarget::Command>())
        return joinPatterns(command->patterns);
    if (const auto* agents = target.as<RuleTarget::AgentSession>())
        return joinPatterns(agents->names);
    if (target.as<RuleTarget::EmptyClaudeSession>())
        return "claude";
    return std::nullopt;
}

RuleTarget withPatterns(const RuleTarget& target, std::string_view text) {
    auto patterns = splitPatterns(text);
    if (target.as<RuleTarget::Command>())
        return RuleTarget::command(std::move(patterns));
    if (const auto* agents = target.as<RuleTarget::AgentSession>())
        return RuleTarget::agentSession(std::move(patterns), agents->onlyWithoutPrompt);
    if (target.as<RuleTarget::EmptyClaudeSession>())
        return RuleTarget::agentSession(std::move(patterns), true);
    return target;
}

std::optional<std::string> setKind(Rule& rule, TargetKind kind) {
    std::optional<std::string> text;
    switch (kind) {
    case TargetKind::app:
        rule.target = RuleTarget::app("", "");
        break;
    case TargetKind::command:
        rule.target = RuleTarget::command({});
        text = "";
        break;
    case TargetKind::agent:
        rule.target = RuleTarget::agentSession(Rule::defaultAgentNames(), false);
        text = joinPatterns(Rule::defaultAgentNames());
        break;
    }
    if (!RuleChoices::offers(kind, rule.action))
        rule.action = RuleAction::notify;
    return text;
}

bool promptToggleShown(const RuleTarget& target, bool daemonFolderExists) {
    return daemonFolderExists || promptToggleOn(target);
}

bool promptToggleOn(const RuleTarget& target) {
    if (target.as<RuleTarget::EmptyClaudeSession>())
        return true;
    const auto* agents = target.as<RuleTarget::AgentSession>();
    return agents && agents->onlyWithoutPrompt;
}

RuleTarget withOnlyWithoutPrompt(const RuleTarget& target, bool on) {
    if (const auto* agents = target.as<RuleTarget::AgentSession>())
        return RuleTarget::agentSession(agents->names, on);
    if (target.as<RuleTarget::EmptyClaudeSession>())
        return RuleTarget::agentSession({"claude"}, on);
    return target;
}

void setOnlyWhenTight(Rule& rule, bool on) {
    rule.onlyWhenTight = on ? std::optional<bool>(true) : std::nullopt;
}

} // namespace pelmora::RuleEdits
