#pragma once

#include "core/rules/Decision.h"
#include "core/rules/Rule.h"
#include "core/rules/World.h"
#include "core/store/Date.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelmora {

class ProcessLines;

// What one rule matches on the machine right now, and which of those subjects it would act on at once
// if it were switched on. Built afresh whenever it is shown; never stored.
struct RuleStatus {
    // Every subject of the rule's target, before its conditions and any cooldown.
    std::vector<Decision> matches;
    // The subject keys past the rule's conditions. A rule that just acted still counts its subjects here.
    std::set<std::string> due;
    // An app rule while nothing tells which app is in front: none of its matches is due, whatever its
    // conditions.
    bool appInFrontUnknown = false;
    // Names of the desktop session's own processes (this program's too) that the target would match but
    // the rule passes over, each once, in row order.
    std::vector<std::string> sessionMatches;

    RuleStatus() = default;
    // The world as of `now`; a rule that is off is judged as if it were on.
    RuleStatus(const Rule& rule, const World& world, Date now);
    // Against the latest snapshot, dated by it rather than by the clock.
    RuleStatus(const Rule& rule, const ProcessLines& lines);

    // "1 match running", "3 matches running, 2 past the limit"; none without a match.
    std::optional<std::string> line() const;
};

} // namespace pelmora
