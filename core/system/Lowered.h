#pragma once

#include "core/store/Date.h"

namespace pelmora {

// A process whose priority this system lowered: its start time (with the pid, the incarnation) and
// when it was lowered.
struct Lowered {
    Date start;
    Date at;

    bool operator==(const Lowered&) const = default;
};

} // namespace pelmora
