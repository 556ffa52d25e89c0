/*
 * Checks LinuxClock: how wakeTime moves a deadline later onto a grid the tolerance allows, that
 * now and continuous follow the wall clock and CLOCK_BOOTTIME, and that an awaited sleep resumes
 * from the event loop after its seconds or once its stop token is stopped.
 */
#include "app/desktop/LinuxClock.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace pelmora {
namespace {

TEST(LinuxClock, WakeUpsMoveToTheCoarsestGridTheToleranceAllows) {
    struct Case {
        double deadline;
        double tolerance;
        double wake;
    };
    // The wake never comes before the deadline and never later than deadline plus tolerance: 1051
    // with 12 goes to 1060, nine seconds on, and 1003.2 with 60 goes to 1020.
    const Case cases[] = {
        {1003.2, 0, 1003.2}, {1003.2, 0.4, 1003.2}, // 2-second sleeps: no grid fits
        {1003.2, 1, 1004},   {1004, 1, 1004},       // 5-second sleeps: whole seconds
        {1003.2, 2, 1004},   {1051, 12, 1060},      // 60-second sleeps: tens of seconds
        {1060, 12, 1060},    {1003.2, 60, 1020},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(LinuxClock::wakeTime(c.deadline, c.tolerance), c.wake)
            << c.deadline << " " << c.tolerance;
}

TEST(LinuxClock, ReadsTheWallAndTheContinuousClocks) {
    LinuxClock clock;
    EXPECT_NEAR(clock.now().unixSeconds(), static_cast<double>(std::time(nullptr)), 2);
    timespec boot{};
    ::clock_gettime(CLOCK_BOOTTIME, &boot);
    EXPECT_NEAR(clock.continuous(), static_cast<double>(boot.tv_sec), 2);
}

QCoro::Task<> sleepFor(LinuxClock& clock, double seconds, std::stop_token stop, double& wokeAt, bool& done) {
    co_await clock.sleep(seconds, 0, stop);
    wokeAt = clock.continuous();
    done = true;
}

TEST(LinuxClock, SleepsUntilTheDeadlineOrAStop) {
    LinuxClock clock;
    double start = clock.continuous();
    double wokeAt = 0;
    bool done = false;
    // The coroutine sets done only after the sleep resumes, so done being false right after the
    // call shows the sleep did not end inside it.
    sleepFor(clock, 0.05, {}, wokeAt, done);
    EXPECT_FALSE(done) << "the sleep ends from the event loop";
    ASSERT_TRUE(testing::spinUntil([&] { return done; }));
    EXPECT_GE(wokeAt - start, 0.05);

    std::stop_source stop;
    done = false;
    // An hour's sleep that still finishes in spinUntil shows that the stop request ends it early.
    sleepFor(clock, 3600, stop.get_token(), wokeAt, done);
    stop.request_stop();
    EXPECT_FALSE(done);
    ASSERT_TRUE(testing::spinUntil([&] { return done; }));
}

} // namespace
} // namespace pelmora
