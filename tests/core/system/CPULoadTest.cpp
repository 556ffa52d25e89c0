#include "core/system/CPULoad.h"
#include "core/platform/fake/FakeMachine.h"

#include <gtest/gtest.h>

#include <thread>

namespace pelmora {
namespace {

CPUTicks ticks(std::uint32_t user, std::uint32_t system, std::uint32_t idle, std::uint32_t nice = 0) {
    CPUTicks t;
    t.user = user;
    t.system = system;
    t.idle = idle;
    t.nice = nice;
    return t;
}

constexpr std::uint32_t nearWrap = 0xFFFFFF00u;

TEST(CPULoad, PerCoreShares) {
    struct Case {
        const char* what;
        std::vector<CPUTicks> from;
        std::vector<CPUTicks> to;
        int efficiencyCores;
        double user;
        double system;
        double performance;
        double efficiency;
        int cores;
    };
    const Case cases[] = {
        {"identical readings",
         {ticks(5, 5, 5), ticks(7, 7, 7)},
         {ticks(5, 5, 5), ticks(7, 7, 7)},
         0,
         0,
         0,
         0,
         0,
         2},
        {"nice counts as user", {ticks(0, 0, 0, 0)}, {ticks(10, 20, 50, 20)}, 0, 0.3, 0.2, 0.5, 0, 1},
        // The user counter wrapped from near 2^32 to 0x100: 0x200 ticks passed, not minus 4 billion.
        {"wrap-around", {ticks(nearWrap, 0, 0)}, {ticks(0x100, 0, 0x200)}, 0, 0.5, 0, 0.5, 0, 1},
        {"wrap-around of the sums",
         {ticks(nearWrap, 0, 0), ticks(nearWrap, 0, 0)},
         {ticks(0x100, 0, 0x200), ticks(0x100, 0, 0x600)},
         0,
         1.0 / 3,
         0,
         0.5 + 0.25,
         0,
         2},
        {"first CPUs are the efficiency cores",
         {ticks(0, 0, 0), ticks(0, 0, 0), ticks(0, 0, 0), ticks(0, 0, 0), ticks(0, 0, 0), ticks(0, 0, 0)},
         {ticks(100, 0, 0), ticks(50, 0, 50), ticks(0, 0, 100), ticks(0, 0, 100), ticks(0, 25, 75),
          ticks(100, 0, 0)},
         4,
         250.0 / 600,
         25.0 / 600,
         1.25,
         1.5,
         6},
        {"an idle CPU without ticks",
         {ticks(0, 0, 0), ticks(0, 0, 0)},
         {ticks(0, 0, 0), ticks(10, 0, 10)},
         0,
         0.5,
         0,
         0.5,
         0,
         2},
    };
    for (const auto& c : cases) {
        CoreLayout layout;
        layout.performance = static_cast<int>(c.to.size()) - c.efficiencyCores;
        layout.efficiency = c.efficiencyCores;
        auto load = CPULoad::between(c.from, c.to, layout);
        EXPECT_DOUBLE_EQ(load.user, c.user) << c.what;
        EXPECT_DOUBLE_EQ(load.system, c.system) << c.what;
        EXPECT_DOUBLE_EQ(load.performance, c.performance) << c.what;
        EXPECT_DOUBLE_EQ(load.efficiency, c.efficiency) << c.what;
        EXPECT_EQ(load.cores, c.cores) << c.what;
        EXPECT_EQ(load.efficiencyCores, c.efficiencyCores) << c.what;
    }
}

TEST(CPULoad, ReadingsOfDifferentLengthsGiveTheEmptyLoad) {
    CoreLayout layout;
    layout.performance = 2;
    auto load = CPULoad::between({ticks(0, 0, 0), ticks(0, 0, 0)}, {ticks(10, 0, 0)}, layout);
    EXPECT_EQ(load, CPULoad{});
    EXPECT_EQ(CPULoad::between({}, {ticks(10, 0, 0)}, layout), CPULoad{});
}

TEST(CPULoad, HostWide) {
    auto load = CPULoad::between(ticks(0xFFFFFFF0u, 10, 10, 4), ticks(14, 30, 40, 24), 8);
    EXPECT_DOUBLE_EQ(load.user, 0.5);
    EXPECT_DOUBLE_EQ(load.system, 0.2);
    EXPECT_DOUBLE_EQ(load.total(), 0.7);
    EXPECT_EQ(load.cores, 8);
    EXPECT_EQ(load.performance, 0);
    EXPECT_EQ(load.efficiency, 0);
    EXPECT_EQ(load.efficiencyCores, 0);
    auto still = CPULoad::between(ticks(1, 2, 3), ticks(1, 2, 3), 4);
    EXPECT_EQ(still.total(), 0);
    EXPECT_EQ(still.cores, 4);
}

TEST(CoreLayout, FromTheMachine) {
    struct Case {
        int active;
        std::optional<int> efficiency;
        CoreLayout expected;
    };
    const Case cases[] = {
        {8, std::nullopt, {8, 0}}, {8, 0, {8, 0}}, {8, 4, {4, 4}}, {8, -1, {8, 0}}, {1, std::nullopt, {1, 0}},
    };
    for (const auto& c : cases) {
        fake::FakeMachine machine;
        machine.active = c.active;
        machine.efficiency = c.efficiency;
        EXPECT_EQ(CoreLayout::read(machine), c.expected) << c.active << " " << c.efficiency.value_or(-9);
    }
}

TEST(CoreLayout, CurrentIsWorkedOutOnceForTheRun) {
    fake::FakeMachine hybrid;
    hybrid.active = 12;
    hybrid.efficiency = 8;
    fake::FakeMachine plain;
    plain.active = 4;
    CoreLayout seen[2];
    std::thread first([&] { seen[0] = CoreLayout::current(hybrid); });
    std::thread second([&] { seen[1] = CoreLayout::current(plain); });
    first.join();
    second.join();
    EXPECT_EQ(seen[0], seen[1]);
    fake::FakeMachine later;
    later.active = 99;
    EXPECT_EQ(CoreLayout::current(later), seen[0]);
}

TEST(CPUTicks, ReadThroughTheMachine) {
    fake::FakeMachine machine;
    EXPECT_FALSE(CPUTicks::readPerCore(machine));
    EXPECT_FALSE(CPUTicks::read(machine));
    machine.perCore = std::vector<CPUTicks>{ticks(1, 2, 3), ticks(4, 5, 6)};
    machine.host = ticks(5, 7, 9);
    EXPECT_EQ(CPUTicks::readPerCore(machine), machine.perCore);
    EXPECT_EQ(CPUTicks::read(machine), machine.host);
}

} // namespace
} // namespace pelmora
