/*
 * Builds one rule's standing on a world from RuleEngine's judging and turns the counts into the
 * short line the rules list shows. The ProcessLines constructor only forwards the latest world and
 * that snapshot's date to the world constructor.
 */
#include "app/model/rules/RuleStatus.h"

#include "app/model/processes/ProcessLines.h"
#include "core/rules/RuleEngine.h"

#include <algorithm>

namespace pelmora {

RuleStatus::RuleStatus(const Rule& rule, const World& world, Date now)
    : matches(RuleEngine::candidates(rule, world)),
      appInFrontUnknown(!world.frontmostKnown && rule.target.as<RuleTarget::App>()) {
    // A switched-on copy, so that a rule that is off still shows which subjects it would act on.
    Rule switchedOn = rule;
    switchedOn.enabled = true;
    for (const auto& decision : RuleEngine::decisions({switchedOn}, world, now, {}))
        due.insert(decision.subjectKey);
    // Several rows can share a name; the linear search keeps the first of each, in row order.
    for (const ProcRow* row : RuleEngine::sessionMatches(rule, world))
        if (std::find(sessionMatches.begin(), sessionMatches.end(), row->sample.name) == sessionMatches.end())
            sessionMatches.push_back(row->sample.name);
}

RuleStatus::RuleStatus(const Rule& rule, const ProcessLines& lines)
    : RuleStatus(rule, lines.world(), lines.snapshot().date) {}

std::optional<std::string> RuleStatus::line() const {
    if (matches.empty())
        return std::nullopt;
    std::string text =
        matches.size() == 1 ? "1 match running" : std::to_string(matches.size()) + " matches running";
    if (!due.empty())
        text += ", " + std::to_string(due.size()) + " past the limit";
    return text;
}

} // namespace pelmora
