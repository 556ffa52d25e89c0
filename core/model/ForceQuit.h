#pragma once

#include <cstdint>
#include <vector>

namespace pelmora {

struct ForceQuitGroup {
    std::vector<std::int32_t> pids;
    bool isApp = false;
};

struct ForceQuitTargets {
    std::vector<std::int32_t> apps;
    std::vector<std::int32_t> others;

    bool operator==(const ForceQuitTargets&) const = default;
};

// Splits groups into app pids and other pids, each pid once; a pid in an app group goes to apps only.
ForceQuitTargets forceQuitTargets(const std::vector<ForceQuitGroup>& groups);

} // namespace pelmora
