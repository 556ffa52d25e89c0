#include "core/system/SystemMemory.h"
#include "core/platform/fake/FakeMachine.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

TEST(SystemMemory, CompressionRatio) {
    struct Case {
        std::uint64_t data;
        std::uint64_t store;
        double ratio;
    };
    const Case cases[] = {{0, 0, 1.0}, {5, 0, 1.0}, {60, 100, 1.0}, {100, 100, 1.0}, {250, 100, 2.5}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(SystemMemory::compressionRatioOf(c.data, c.store), c.ratio)
            << c.data << "/" << c.store;
}

TEST(Pressure, RawValues) {
    EXPECT_EQ(pressureFromRaw(1), Pressure::normal);
    EXPECT_EQ(pressureFromRaw(2), Pressure::warning);
    EXPECT_EQ(pressureFromRaw(4), Pressure::critical);
    for (int raw : {0, 3, 5, -1, 8})
        EXPECT_FALSE(pressureFromRaw(raw)) << raw;
    EXPECT_LT(Pressure::normal, Pressure::warning);
    EXPECT_LT(Pressure::warning, Pressure::critical);
}

TEST(SystemMemory, ReadsThroughTheMachine) {
    fake::FakeMachine machine;
    EXPECT_EQ(SystemMemory::read(machine), SystemMemory{}) << "nothing readable";

    platform::MemoryCounters counters;
    counters.app = 7;
    counters.wired = 3;
    counters.compressorBytes = 100;
    counters.compressedData = 250;
    counters.swapIns = 9;
    machine.memoryReading.total = 64;
    machine.memoryReading.swap = platform::SwapUsage{5, 20};
    machine.memoryReading.counters = counters;
    struct Case {
        std::optional<int> level;
        Pressure pressure;
    };
    const Case cases[] = {{std::nullopt, Pressure::normal},
                          {1, Pressure::normal},
                          {2, Pressure::warning},
                          {3, Pressure::normal},
                          {4, Pressure::critical}};
    for (const auto& c : cases) {
        machine.memoryReading.pressureLevel = c.level;
        auto m = SystemMemory::read(machine);
        EXPECT_EQ(m.pressure, c.pressure) << c.level.value_or(-1);
        EXPECT_EQ(m.total, 64u);
        EXPECT_EQ(m.app, 7u);
        EXPECT_EQ(m.wired, 3u);
        EXPECT_EQ(m.compressed, 100u);
        EXPECT_EQ(m.swapUsed, 5u);
        EXPECT_EQ(m.swapTotal, 20u);
        EXPECT_EQ(m.swapIns, 9u);
        EXPECT_DOUBLE_EQ(m.compressionRatio, 2.5);
        EXPECT_EQ(m.used(), 110u);
    }
}

} // namespace
} // namespace pelmora
