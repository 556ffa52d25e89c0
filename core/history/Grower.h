#pragma once

#include "core/history/Holder.h"

#include <cstdint>

namespace pelmora {

// A holder as it stood at the later of two moments, and how much it grew since the earlier one.
struct Grower {
    Holder holder;
    std::uint64_t amount = 0;

    bool operator==(const Grower&) const = default;
};

} // namespace pelmora
