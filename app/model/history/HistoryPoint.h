#pragma once

#include "core/store/Date.h"

#include <cstdint>

namespace pelmora {

// One point of one process's memory and CPU series.
struct HistoryPoint {
    Date date;
    std::uint64_t footprint = 0;
    std::uint64_t compressed = 0;
    // Percent of one core.
    double cpu = 0;

    bool operator==(const HistoryPoint&) const = default;
};

} // namespace pelmora
