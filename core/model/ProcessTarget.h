#pragma once

#include "core/store/Date.h"

#include <cstdint>

namespace pelmora {

// One incarnation of a process: its pid together with the start time it had. A pid alone may have been
// taken by a later process; the pair cannot.
struct ProcessTarget {
    std::int32_t pid = 0;
    Date start;

    bool operator==(const ProcessTarget&) const = default;
};

} // namespace pelmora
