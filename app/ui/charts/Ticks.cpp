#include "app/ui/charts/Ticks.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <utility>

namespace pelmora::charts {

namespace {

double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0;
}

// The ticks of one step; none when they do not fit in maxTicks or cannot be told apart.
bool tryStep(double low, double high, double step, int maxTicks, Ticks& out) {
    // Within a billionth of a step a value lies on a tick, so that 0.3 is a tick of 0.1.
    constexpr double slack = 1e-9;
    double first = std::floor(low / step + slack);
    double last = std::ceil(high / step - slack);
    // Counted in steps, not in values, so that neither end can overflow on the way.
    double count = last - first + 1;
    if (!std::isfinite(count) || count > maxTicks)
        return false;
    out.step = step;
    out.values.clear();
    for (int i = 0; i < static_cast<int>(count); ++i) {
        double value = (first + i) * step;
        // At the very top of the doubles the last round value may not exist: the data's end stands in.
        if (!std::isfinite(value))
            value = i == 0 ? low : high;
        // Where the doubles are coarser than the step, two ticks fall together: a larger step it is.
        if (!out.values.empty() && value <= out.values.back())
            return false;
        out.values.push_back(value);
    }
    if (out.values.size() < 2)
        return false;
    out.domain = {out.values.front(), out.values.back()};
    return true;
}

} // namespace

Ticks niceTicks(double low, double high, int maxTicks) {
    maxTicks = std::max(maxTicks, 2);
    low = finiteOrZero(low);
    high = finiteOrZero(high);
    if (low > high)
        std::swap(low, high);
    if (low == high) {
        low = std::min(low, 0.0);
        high = std::max(high, 0.0);
        if (low == high)
            high = 1;
    }

    // Divided before subtracting, so that a span wider than the doubles still has a size.
    double rough = high / (maxTicks - 1) - low / (maxTicks - 1);
    double power = std::pow(10.0, std::floor(std::log10(rough)));
    static constexpr std::array<double, 4> multiples{1, 2, 5, 10};
    Ticks ticks;
    // Each round of the loop tries a step ten times larger; where the doubles are too coarse for a
    // step, a larger one fits, so a few rounds always end it.
    for (int round = 0; round < 700 && std::isfinite(power) && power > 0; ++round, power *= 10)
        for (double multiple : multiples)
            if (double step = multiple * power; step >= rough && tryStep(low, high, step, maxTicks, ticks))
                return ticks;
    ticks.domain = {low, high};
    ticks.step = high - low;
    ticks.values = {low, high};
    return ticks;
}

std::vector<double> timeTicks(double low, double high, double utcOffset, int maxTicks) {
    std::vector<double> out;
    maxTicks = std::max(maxTicks, 1);
    if (!std::isfinite(low) || !std::isfinite(high) || !std::isfinite(utcOffset) || low > high)
        return out;
    constexpr double minute = 60;
    constexpr double hour = 3600;
    constexpr double day = 86400;
    static constexpr std::array<double, 11> steps{minute,      2 * minute,  5 * minute, 10 * minute,
                                                  15 * minute, 30 * minute, hour,       2 * hour,
                                                  3 * hour,    6 * hour,    12 * hour};
    // On the wall clock, where round times are round.
    double from = low + utcOffset;
    double to = high + utcOffset;
    auto count = [&](double step) {
        // In steps, so that no end overflows however far apart they are.
        return std::floor(to / step) - std::ceil(from / step) + 1;
    };
    double step = 0;
    for (double candidate : steps)
        if (count(candidate) <= maxTicks) {
            step = candidate;
            break;
        }
    if (step == 0) {
        // Whole days, as many as it takes; the doubles' own coarseness makes a step at least that large.
        step = std::max(std::ceil((to / day - from / day) / maxTicks), 1.0) * day;
        while (std::isfinite(step) && count(step) > maxTicks)
            step *= 2;
        if (!std::isfinite(step))
            return out;
    }
    double first = std::ceil(from / step);
    double n = count(step);
    for (int i = 0; i < static_cast<int>(std::min(n, static_cast<double>(maxTicks))); ++i) {
        double value = (first + i) * step - utcOffset;
        if (!std::isfinite(value) || value < low || value > high || (!out.empty() && value <= out.back()))
            continue;
        out.push_back(value);
    }
    return out;
}

} // namespace pelmora::charts
