/*
 * Tests VirtualClock, whose sleeps end when advance() moves time past their deadline or when their
 * stop token is stopped. A stopped sleep resumes from the event loop rather than inside
 * request_stop(), so drainEvents is what wakes it.
 */
#include "app/model/platform/fake/VirtualClock.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmora {
namespace {

using testing::drainEvents;

// Sleeps down as a task, noting where the clock stood when it woke.
QCoro::Task<> sleeper(VirtualClock& clock, std::string name, double seconds, std::vector<std::string>& log,
                      std::stop_token stop = {}) {
    // The second argument is a fifth of the duration, which sleeping() lists beside the deadline:
    // a 10 s sleep shows as {10'010, 2}.
    co_await clock.sleep(seconds, seconds / 5, stop);
    // Logs whole seconds past the clock's start of 10'000, so a wake at 10'010 reads "a@10".
    log.push_back(name + "@" + std::to_string(static_cast<int>(clock.continuous() - 10'000)));
}

TEST(VirtualClock, SleepsEndInDeadlineOrderAtTheirOwnDeadline) {
    VirtualClock clock(Date{0}, 10'000);
    std::vector<std::string> log;
    sleeper(clock, "c", 30, log);
    sleeper(clock, "a", 10, log);
    sleeper(clock, "b", 10, log);
    sleeper(clock, "late", 90, log);
    EXPECT_EQ(clock.sleeping(),
              (std::vector<VirtualClock::Sleep>{{10'010, 2}, {10'010, 2}, {10'030, 6}, {10'090, 18}}));

    clock.advance(9.5);
    EXPECT_TRUE(log.empty());
    // Moving from 9.5 to 39.5 wakes both 10 s sleeps in start order, then the 30 s one. Each sees
    // its own deadline rather than the final 10'039.5.
    clock.advance(30);
    EXPECT_EQ(log, (std::vector<std::string>{"a@10", "b@10", "c@30"}));
    EXPECT_DOUBLE_EQ(clock.continuous(), 10'039.5);
    EXPECT_EQ(clock.now(), Date{39.5});
    EXPECT_EQ(clock.sleeping().size(), 1u);
    clock.advance(60);
    EXPECT_EQ(log.back(), "late@90");
}

TEST(VirtualClock, AStopEndsTheSleepFromTheEventLoop) {
    VirtualClock clock(Date{0}, 10'000);
    std::vector<std::string> log;
    std::stop_source stop;
    sleeper(clock, "stopped", 60, log, stop.get_token());
    sleeper(clock, "kept", 60, log);

    stop.request_stop();
    EXPECT_TRUE(log.empty()) << "resumed inside request_stop()";
    drainEvents();
    EXPECT_EQ(log, std::vector<std::string>{"stopped@0"});
    EXPECT_EQ(clock.sleeping().size(), 1u);

    // A sleep begun after the stop does not wait at all.
    sleeper(clock, "already", 60, log, stop.get_token());
    // The sleep begun on an already stopped token ends here at 0, before advance(60) wakes "kept"
    // at its deadline.
    drainEvents();
    clock.advance(60);
    EXPECT_EQ(log, (std::vector<std::string>{"stopped@0", "already@0", "kept@60"}));
}

} // namespace
} // namespace pelmora
