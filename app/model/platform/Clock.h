#pragma once

#include "core/store/Date.h"

#include <QCoroTask>

#include <stop_token>

namespace pelmora {

// Time as the model sees it: the wall clock that dates samples and records, and a continuous clock
// that keeps counting while the machine is suspended, on which every wait of the model is measured.
class Clock {
public:
    virtual ~Clock() = default;

    // Safe from any thread.
    virtual Date now() const = 0;
    // Seconds on the continuous clock; only differences mean something. Safe from any thread.
    virtual double continuous() const = 0;

    // Suspends the calling task until the continuous clock reaches `deadline`, or up to `tolerance`
    // seconds later so that wake-ups can be grouped. A stop request ends the sleep at once, resuming
    // the task from the event loop rather than inside request_stop(). Main thread only.
    virtual QCoro::Task<> sleepUntil(double deadline, double tolerance, std::stop_token stop) = 0;

    QCoro::Task<> sleep(double seconds, double tolerance = 0, std::stop_token stop = {}) {
        return sleepUntil(continuous() + seconds, tolerance, std::move(stop));
    }
};

} // namespace pelmora
