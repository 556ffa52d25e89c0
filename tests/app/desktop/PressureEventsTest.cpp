#include "app/desktop/PsiPressureEvents.h"
#include "app/support/Child.h"
#include "support/EventLoop.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace pelmora {
namespace {

using namespace testing;

// Whether the kernel takes the trigger on that file from this process.
bool triggerAccepted(const char* file) {
    int fd = ::open(file, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const char trigger[] = "some 150000 2000000";
    bool accepted = ::write(fd, trigger, sizeof trigger) > 0;
    ::close(fd);
    return accepted;
}

// CPU stalls stand in for memory stalls: the trigger works the same on /proc/pressure/cpu, and busy
// loops make stalls without starving the machine of memory.
TEST(PressureEventsTest, TriggerFiresOnStallsAndDeliversOnTheMainThread) {
    if (!triggerAccepted("/proc/pressure/cpu"))
        GTEST_SKIP() << "the kernel has no PSI triggers for this process";
    std::atomic<int> levelReadings = 0;
    PsiPressureEvents events(
        [&] {
            ++levelReadings;
            return Pressure::normal;
        },
        "/proc/pressure/cpu");
    int fired = 0;
    bool onMainThread = true;
    events.setHandler([&] {
        ++fired;
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    events.activate();

    std::vector<std::unique_ptr<Child>> loops;
    for (unsigned i = 0; i < 2 * std::max(1u, std::thread::hardware_concurrency()); ++i)
        loops.push_back(Child::start({"sh", "-c", "while :; do :; done"}));
    EXPECT_TRUE(waitUntil([&] { return fired > 0; }));
    loops.clear();
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(levelReadings, 0) << "with a trigger the level is never polled";
}

TEST(PressureEventsTest, WithoutTriggerEachRiseOfTheLevelIsAnEvent) {
    TempDir dir;
    // Warning after normal, critical after warning and after normal rise; staying or falling does not.
    const std::vector<Pressure> levels{Pressure::normal,   Pressure::warning, Pressure::warning,
                                       Pressure::critical, Pressure::warning, Pressure::normal,
                                       Pressure::critical, Pressure::critical};
    std::atomic<std::size_t> next = 0;
    PsiPressureEvents events(
        [&] {
            std::size_t i = next++;
            return i < levels.size() ? levels[i] : Pressure::normal;
        },
        dir / "no-pressure-file", 5ms);
    // Made beside it and never activated: by the time the active one has read every level, it would have
    // read several times too.
    std::atomic<int> inactiveReadings = 0;
    PsiPressureEvents inactive(
        [&] {
            ++inactiveReadings;
            return Pressure::critical;
        },
        dir / "no-pressure-file", 5ms);
    int fired = 0;
    events.setHandler([&] { ++fired; });

    events.activate();
    ASSERT_TRUE(waitUntil([&] { return next > levels.size() + 2; }));
    // Each rise was handed to the main thread before the next reading: what is queued is all of them.
    drainEvents();
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(inactiveReadings, 0) << "an inactive source reads nothing";
}

} // namespace
} // namespace pelmora
