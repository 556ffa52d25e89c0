#pragma once

#include "app/ui/charts/Scale.h"

#include <vector>

namespace pelmora::charts {

// Axis ticks at round values: a step of 1, 2 or 5 times a power of ten, the first tick at or below the
// lowest value and the last at or above the highest.
struct Ticks {
    // From the first tick to the last: the domain to give the axis.
    Range domain;
    double step = 1;
    std::vector<double> values;
};

// At most maxTicks ticks (never fewer than two) covering low to high. Both ends are taken in either
// order; an empty interval is widened to take in zero (0 to 0 gives 0 to 1), and a value that is not
// finite counts as zero, so every input gives a usable axis.
Ticks niceTicks(double low, double high, int maxTicks = 5);

// Ticks for a time axis in seconds, at round times of the wall clock whose offset from the scale's
// zero is utcOffset seconds: every 1, 2, 5, 10, 15 or 30 minutes, 1, 2, 3, 6 or 12 hours, then whole
// days, the smallest step that gives at most maxTicks. Only times within low to high; none for an
// interval that is empty, reversed or not finite.
std::vector<double> timeTicks(double low, double high, double utcOffset, int maxTicks);

} // namespace pelmora::charts
