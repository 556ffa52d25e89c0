#pragma once

#include "core/claude/ClaudeWorker.h"
#include "core/model/ProcRow.h"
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
    std::vector<ClaudeWorker> claudeWorkers;
    std::int32_t selfPID = 0;
    std::uint32_t uid = 0;
    bool memoryTight = false;

    // Only these are ever acted on: the user's, neither the kernel's nor init (pids 0 and 1), and not
    // this application.
    bool isOwn(const ProcSample& sample) const {
        return sample.uid == uid && sample.pid >= 2 && sample.pid != selfPID;
    }

    bool operator==(const World&) const = default;
};

} // namespace pelmora
