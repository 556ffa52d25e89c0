#include "core/model/ForceQuit.h"

#include <unordered_set>

namespace pelmora {

ForceQuitTargets forceQuitTargets(const std::vector<ForceQuitGroup>& groups) {
    ForceQuitTargets targets;
    std::unordered_set<std::int32_t> placed;
    for (bool apps : {true, false}) {
        for (const auto& group : groups) {
            if (group.isApp != apps)
                continue;
            for (auto pid : group.pids)
                if (placed.insert(pid).second)
                    (apps ? targets.apps : targets.others).push_back(pid);
        }
    }
    return targets;
}

} // namespace pelmora
