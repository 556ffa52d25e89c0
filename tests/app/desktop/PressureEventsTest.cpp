#include "app/desktop/PsiPressureEvents.h"
#include "app/support/Child.h"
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
    EXPECT_TRUE(waitUntil([&] { return fired > 0; }, 30s));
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
    int fired = 0;
    events.setHandler([&] { ++fired; });

    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(next, 0u) << "an inactive source reads nothing";
    events.activate();
    ASSERT_TRUE(waitUntil([&] { return next > levels.size() + 2; }));
    waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(fired, 3);
}

} // namespace
} // namespace pelmora
