#pragma once

#include "core/platform/PriorityControl.h"
#include "core/store/Date.h"

#include <cstdint>

namespace pelmora {

// A process whose priority this system lowered: its start time (with the pid, the incarnation in this
// run), when it was lowered, and what its main thread ran at before, which a restore gives back. Its boot
// and start in clock ticks name the incarnation to a later run whatever the wall clock did meanwhile;
// boot is 0 where they are not known (a file of an earlier version, a platform that does not tell).
struct Lowered {
    Date start;
    Date at;
    ThreadPriority original;
    std::uint64_t boot = 0;
    std::uint64_t startTicks = 0;

    bool operator==(const Lowered&) const = default;
};

} // namespace pelmora
