#pragma once

#include "core/claude/ClaudeWorker.h"
#include "core/model/ProcRow.h"
#include "core/model/Protection.h"
#include "core/model/SharedRows.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelmora {

// Everything one evaluation of the rules looks at, taken from the latest sample.
struct World {
    SharedRows rows;
    std::optional<std::string> frontmostBundleID;
    // Whether anything tells which app is in front. While nothing does, any app may be the one in use:
    // app rules do not act, and command rules pass over the processes of apps.
    bool frontmostKnown = true;
    std::vector<ClaudeWorker> claudeWorkers;
    // Only what it lets through is ever acted on.
    Protection protection;
    bool memoryTight = false;

    bool mayActOn(const ProcSample& sample) const { return protection.mayActOn(sample); }

    bool operator==(const World&) const = default;
};

} // namespace pelmora
