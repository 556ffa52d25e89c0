#pragma once

#include "core/projects/BranchState.h"

namespace pelmora {

// The git state of one project root.
struct BranchStatus {
    BranchState state;
    // The branch's upstream is gone from its remote.
    bool remoteGone = false;

    bool operator==(const BranchStatus&) const = default;
};

} // namespace pelmora
