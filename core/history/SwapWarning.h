#pragma once

#include "core/history/Grower.h"

#include <cstdint>
#include <vector>

namespace pelmora {

// Swap grew fast, or much was read back from swap, over the last quarter of an hour.
struct SwapWarning {
    // Bytes swap grew by, or bytes read back.
    std::uint64_t growth = 0;
    // The holders that grew most over the same span, largest first.
    std::vector<Grower> growers;
    bool readBack = false;

    bool operator==(const SwapWarning&) const = default;
};

} // namespace pelmora
