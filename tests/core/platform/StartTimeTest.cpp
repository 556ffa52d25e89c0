#include "core/platform/linux/StartTime.h"
#include "core/platform/linux/LinuxCommands.h"
#include "core/platform/linux/LinuxProcesses.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>

#include <unistd.h>

namespace pelmora::linux_ {
namespace {

constexpr auto maxTicks = std::numeric_limits<std::uint64_t>::max();
constexpr auto maxMicros = std::numeric_limits<std::int64_t>::max();
using testing::bootMicros;

TEST(StartTime, WholeMicrosecondsAfterBootSaturatingAtTheLatest) {
    struct Case {
        const char* name;
        std::uint64_t ticks;
        std::uint64_t perSecond;
        std::int64_t boot;
        double unixSeconds;
    };
    const double latest = static_cast<double>(maxMicros) / 1e6;
    const Case cases[] = {
        {"at boot", 0, 100, bootMicros, 1'700'000'000.0},
        {"ticks of 1/100 s", 123456, 100, bootMicros, 1'700'001'234.56},
        {"a third of a second, cut to whole microseconds", 1, 3, 0, 0.333333},
        {"the last tick the kernel can count", maxTicks, 100, bootMicros, latest},
        {"seconds that overflow microseconds", maxTicks / 1'000'000 + 1, 1, 0, latest},
        {"a sum that overflows only with the boot time", static_cast<std::uint64_t>(maxMicros / 2), 1'000'000,
         maxMicros / 2 + 2, latest},
        {"one tick per second", maxTicks, 1, bootMicros, latest},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startTime(c.ticks, c.perSecond, c.boot), Date::fromUnix(c.unixSeconds)) << c.name;
}

// Two runs read the difference of the clocks a little apart; a process's start, and the text of its
// subject key, must not follow ("pid:4242:1715000550.110549" in one run, "...550.11055" in the next).
TEST(StartTime, EveryRunOfABootWorksOutTheSameBootTime) {
    struct Case {
        const char* name;
        std::int64_t firstRun;
        std::int64_t secondRun;
        std::uint64_t perSecond;
        std::int64_t boot;
    };
    const Case cases[] = {
        {"readings on either side of a whole microsecond", 1'714'990'000'110'549'400,
         1'714'990'000'110'550'100, 100, 1'714'990'000'110'000},
        {"a reading late by 80 ns, just under half a tick", 1'714'990'000'104'999'900,
         1'714'990'000'104'999'980, 100, 1'714'990'000'100'000},
        {"just over half a tick rounds up", 1'714'990'000'105'000'001, 1'714'990'000'105'000'090, 100,
         1'714'990'000'110'000},
        {"a tick of a millisecond", 1'714'990'000'110'549'400, 1'714'990'000'110'550'100, 1000,
         1'714'990'000'111'000},
        {"a clock set before 1970", -1'000'004'000'000, -1'000'004'000'400, 100, -1'000'000'000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bootTimeOf(c.firstRun, c.perSecond), c.boot) << c.name;
        EXPECT_EQ(bootTimeOf(c.secondRun, c.perSecond), c.boot) << c.name;
    }
    // So a process started 550 ticks after boot reads the same start in both runs.
    auto first = startTime(55'000, 100, bootTimeOf(1'714'990'000'110'549'400, 100));
    auto second = startTime(55'000, 100, bootTimeOf(1'714'990'000'110'550'100, 100));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, Date::fromUnix(1'714'990'550.11));
}

TEST(StartTime, AStatStartAtTheLimitReadsAsTheLatestStart) {
    testing::TempDir dir;
    // Field 22, the start, at 2^64 - 1 ticks.
    dir.write("proc/900/stat", "900 (systemd) S 1 900 900 0 -1 4194560 100 0 0 0 0 0 0 0 20 0 1 0 "
                               "18446744073709551615 10000000 500 18446744073709551615 94000000000000 "
                               "94000000100000 140720000000000 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n");
    dir.write("proc/900/status", "Name:\tsystemd\nUid:\t1000\t1000\t1000\t1000\nRssAnon:\t100 kB\n");
    LinuxProcesses processes((dir / "proc").string(), bootMicros);
    auto status = processes.status(900);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->startTime, Date::fromUnix(static_cast<double>(maxMicros) / 1e6));
}

TEST(StartTime, TheBootIsTheFirst64BitsOfTheKernelsBootId) {
    struct Case {
        const char* text;
        std::uint64_t boot;
    };
    const Case cases[] = {
        {"3f2a9c1e-5b7d-4e08-9a1b-2c3d4e5f6071\n", 0x3f2a9c1e5b7d4e08},
        {"3f2a9c1e-5b7d-4e08-9a1b-2c3d4e5f6071", 0x3f2a9c1e5b7d4e08},
        {"00000000-0000-0000-0000-000000000000\n", 0},
        {"3f2a9c1e-5b7d-4e08-9a1b-2c3d4e5f607\n", 0},
        {"3f2a9c1e-5b7d-4e08-9a1b-2c3d4e5f60712\n", 0},
        {"3f2a9c1e-5b7d-4e08-9a1b-2c3d4e5f607g\n", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bootOf(c.text), c.boot) << c.text;
}

// A run after the wall clock stepped works out another boot time: the start time it shows follows the
// clock, while the boot and the start in ticks, which name the incarnation, stay.
TEST(StartTime, AStepOfTheWallClockMovesTheStartTimeButNotTheBootNorTheTicks) {
    testing::TempDir dir;
    dir.write("proc/sys/kernel/random/boot_id", "3f2a9c1e-5b7d-4e08-9a1b-2c3d4e5f6071\n");
    dir.write("proc/900/stat", "900 (puma) S 1 900 900 0 -1 4194560 100 0 0 0 0 0 0 0 20 0 1 0 "
                               "55000 10000000 500 18446744073709551615 94000000000000 "
                               "94000000100000 140720000000000 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n");
    dir.write("proc/900/status", "Name:\tpuma\nUid:\t1000\t1000\t1000\t1000\nRssAnon:\t100 kB\n");
    auto ticks = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    LinuxProcesses before((dir / "proc").string(), bootMicros);
    LinuxProcesses after((dir / "proc").string(), bootMicros + 90'000'000);
    auto first = before.status(900);
    auto second = after.status(900);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->boot, 0x3f2a9c1e5b7d4e08u);
    EXPECT_EQ(first->startTicks, 55'000u);
    EXPECT_EQ(second->boot, first->boot);
    EXPECT_EQ(second->startTicks, first->startTicks);
    EXPECT_EQ(first->startTime, startTime(55'000, ticks, bootMicros));
    EXPECT_NEAR(second->startTime - first->startTime, 90, 1e-3);

    // Without a boot id the boot is not known.
    std::filesystem::remove(dir / "proc/sys/kernel/random/boot_id");
    EXPECT_EQ(LinuxProcesses((dir / "proc").string(), bootMicros).status(900)->boot, 0u);
}

// The real backend in two runs, the second after the wall clock stepped by 90 s (libfaketime moves
// CLOCK_REALTIME alone, as a time sync does): this process reads the same boot and start in ticks in
// both, and a start time 90 s later in the second.
TEST(StartTime, TheRealBackendKnowsAProcessAcrossAStepOfTheWallClock) {
    const std::string faketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";
    if (!std::filesystem::exists(faketime))
        GTEST_SKIP() << "needs faketime";
    const std::string pid = std::to_string(::getpid());
    // The sanitizers' runtime must come first among the libraries, which the preloaded one is not.
    const char* sanitizers = std::getenv("ASAN_OPTIONS");
    std::string asan = std::string(sanitizers ? sanitizers : "") + ":verify_asan_link_order=0";
    LinuxCommands commands(std::chrono::seconds(60));
    auto before = commands.run(PELMORA_TEST_START, {pid});
    auto after = commands.run("/usr/bin/env",
                              {"LD_PRELOAD=" + faketime, "FAKETIME=+90s", "FAKETIME_DONT_FAKE_MONOTONIC=1",
                               "ASAN_OPTIONS=" + asan, PELMORA_TEST_START, pid});
    ASSERT_TRUE(before && after);
    std::istringstream first(*before), second(*after);
    std::string boot, laterBoot;
    std::uint64_t ticks = 0, laterTicks = 0;
    double start = 0, laterStart = 0;
    ASSERT_TRUE(first >> boot >> ticks >> start) << *before;
    ASSERT_TRUE(second >> laterBoot >> laterTicks >> laterStart) << *after;
    EXPECT_NE(boot, "0000000000000000");
    EXPECT_EQ(laterBoot, boot);
    EXPECT_EQ(laterTicks, ticks);
    // Two readings of the clocks may fall on either side of half a tick.
    EXPECT_NEAR(laterStart - start, 90, 0.011);
}

} // namespace
} // namespace pelmora::linux_
