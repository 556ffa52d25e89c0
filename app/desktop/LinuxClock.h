#pragma once

#include "app/model/platform/Clock.h"

namespace pelmora {

// The wall clock, and CLOCK_BOOTTIME as the continuous clock: it keeps counting while the machine is
// suspended. A sleep is a timer on that clock watched by the event loop of the calling thread.
class LinuxClock final : public Clock {
public:
    Date now() const override;
    double continuous() const override;
    QCoro::Task<> sleepUntil(double deadline, double tolerance, std::stop_token stop) override;

    // When a sleep with that deadline and tolerance ends: the first moment at or after the deadline on
    // the coarsest grid of 60, 10 or 1 seconds that the tolerance allows, so that the sleeps of this
    // and other programs end together; the deadline itself when the tolerance is under a second.
    static double wakeTime(double deadline, double tolerance);
};

} // namespace pelmora
