#pragma once

#include "core/store/Date.h"

namespace pelmora {

// The machine's busy cores of each kind at one sample.
struct LoadPoint {
    Date date;
    double performance = 0;
    double efficiency = 0;

    bool operator==(const LoadPoint&) const = default;
};

} // namespace pelmora
