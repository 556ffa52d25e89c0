#pragma once

#include "core/platform/PriorityControl.h"
#include "core/store/Date.h"

namespace pelmora {

// A process whose priority this system lowered: its start time (with the pid, the incarnation), when it
// was lowered, and what its main thread ran at before, which a restore gives back.
struct Lowered {
    Date start;
    Date at;
    ThreadPriority original;

    bool operator==(const Lowered&) const = default;
};

} // namespace pelmora
