#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace pelmora::testing {

// Runs the event loop until `done` holds; false when it still does not after `timeoutMs`.
template <class Done>
bool spinUntil(Done done, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    // Wakes the loop now and then, for conditions that no event announces.
    QTimer heartbeat;
    heartbeat.start(10);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs whatever the event loop has queued, and what that queued in turn, without waiting for more.
inline void drainEvents() {
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace pelmora::testing
