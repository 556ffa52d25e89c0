#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace pelmora::testing {

// Runs the event loop until `done` holds; false when it still does not after `timeoutMs`. An event loop
// that was told to quit returns at once and would turn every wait into a busy spin that sees nothing:
// that fails the test here rather than somewhere later.
template <class Done>
bool spinUntil(Done done, int timeoutMs = 60000) {
    QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    // One pass of the loop at a time: it ends as soon as the dispatcher wakes for something.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &loop,
                     &QEventLoop::quit);
    // Wakes the loop now and then, for conditions that no event announces.
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, &loop, &QEventLoop::quit);
    heartbeat.start(10);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        if (loop.exec() != 0) {
            ADD_FAILURE() << "the event loop was told to quit, so nothing can be waited for";
            return false;
        }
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
