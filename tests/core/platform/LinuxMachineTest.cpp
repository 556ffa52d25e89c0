#include "core/platform/linux/LinuxMachine.h"
#include "core/system/SystemMemory.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace pelmora::linux_ {
namespace {

std::string fixture(const char* part) {
    return testing::fixturePath(std::string("procfs/") + part);
}

TEST(LinuxMachine, ReadsTheFixtureMachine) {
    LinuxMachine machine(fixture("proc"), fixture("sys"));
    auto memory = machine.memory();
    const std::uint64_t k = 1024;
    EXPECT_EQ(memory.total, 16'000'000 * k);
    EXPECT_EQ(memory.pressureLevel, 1);
    // The zram device is the compressed store, not swap.
    EXPECT_EQ(memory.swap, (platform::SwapUsage{500'000 * k, 2'000'000 * k}));
    ASSERT_TRUE(memory.counters);
    EXPECT_EQ(memory.counters->app, (8'000'000 + 500'000) * k);
    EXPECT_EQ(memory.counters->wired, (20'000 + 30'000 + 40'000 + 50'000 + 10'000) * k);
    // zswap plus zram: 100000 kB holding 300000 kB, 100 MiB holding 400 MiB.
    EXPECT_EQ(memory.counters->compressorBytes, 100'000 * k + (100u << 20));
    EXPECT_EQ(memory.counters->compressedData, 300'000 * k + (400u << 20));
    // Pages swapped in, less the 50 MiB read back from zram.
    auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    EXPECT_EQ(memory.counters->swapIns, 20'000 * page - (50u << 20));

    // cpu4 and cpu5 are the efficiency CPUs; irq and softirq count as system, iowait as idle.
    auto perCore = machine.perCoreTicks();
    std::vector<CPUTicks> expected{CPUTicks{50, 16, 402, 0},    CPUTicks{50, 17, 402, 0},
                                   CPUTicks{100, 33, 2010, 10}, CPUTicks{200, 66, 2010, 20},
                                   CPUTicks{300, 99, 2010, 0},  CPUTicks{400, 132, 2010, 30}};
    EXPECT_EQ(perCore, expected);
    EXPECT_EQ(machine.hostTicks(), (CPUTicks{1100, 363, 8844, 60}));
    EXPECT_EQ(machine.activeProcessors(), 6);
    EXPECT_EQ(machine.efficiencyProcessors(), 2);
}

TEST(LinuxMachine, NothingReadable) {
    testing::TempDir dir;
    dir.mkdir("proc");
    dir.write("sys/devices/system/cpu/online", "0-1\n");
    LinuxMachine machine((dir / "proc").string(), (dir / "sys").string());
    EXPECT_EQ(machine.memory(), platform::MemoryReading{});
    EXPECT_FALSE(machine.perCoreTicks());
    EXPECT_FALSE(machine.hostTicks());
    EXPECT_EQ(machine.efficiencyProcessors(), std::nullopt);
    EXPECT_EQ(SystemMemory::read(machine), SystemMemory{});
}

TEST(LinuxMachine, KindsOfCore) {
    struct Case {
        const char* what;
        const char* online;
        const char* atoms;
        std::vector<const char*> capacities;
        std::optional<int> efficiency;
        // The CPU numbers in the order of the per-core reading.
        std::vector<std::uint32_t> order;
    };
    const Case cases[] = {
        {"hybrid Intel", "0-5", "4-5", {}, 2, {4, 5, 0, 1, 2, 3}},
        {"hybrid Intel, one atom offline", "0-2,4", "2-3", {}, 1, {2, 0, 1, 4}},
        {"capacities, whatever the numbering",
         "0-3",
         nullptr,
         {"1024", "446", "1024", "446"},
         2,
         {1, 3, 0, 2}},
        {"equal capacities", "0-3", nullptr, {"1024", "1024", "1024", "1024"}, 0, {0, 1, 2, 3}},
        {"a capacity missing", "0-2", nullptr, {"1024", "512"}, std::nullopt, {0, 1, 2}},
        {"nothing told", "0-1", nullptr, {}, std::nullopt, {0, 1}},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        dir.write("sys/devices/system/cpu/online", std::string(c.online) + "\n");
        if (c.atoms)
            dir.write("sys/devices/cpu_atom/cpus", std::string(c.atoms) + "\n");
        for (std::size_t i = 0; i < c.capacities.size(); ++i)
            dir.write("sys/devices/system/cpu/cpu" + std::to_string(i) + "/cpu_capacity",
                      std::string(c.capacities[i]) + "\n");
        // Each CPU's user ticks are its number.
        std::string stat = "cpu  99 0 0 0 0 0 0 0 0 0\n";
        std::vector<std::uint32_t> numbers;
        for (auto cpu : c.order)
            numbers.push_back(cpu);
        std::sort(numbers.begin(), numbers.end());
        for (auto cpu : numbers)
            stat += "cpu" + std::to_string(cpu) + " " + std::to_string(cpu) + " 0 0 0 0 0 0 0 0 0\n";
        dir.write("proc/stat", stat + "intr 1 2 3\n");

        LinuxMachine machine((dir / "proc").string(), (dir / "sys").string());
        EXPECT_EQ(machine.efficiencyProcessors(), c.efficiency) << c.what;
        EXPECT_EQ(machine.activeProcessors(), static_cast<int>(c.order.size())) << c.what;
        std::vector<std::uint32_t> order;
        for (const auto& t : machine.perCoreTicks().value_or(std::vector<CPUTicks>{}))
            order.push_back(t.user);
        EXPECT_EQ(order, c.order) << c.what;
    }
}

TEST(LinuxMachine, PressureLevel) {
    const std::string calm = "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"
                             "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n";
    const std::string someStall = "some avg10=10.00 avg60=2.00 avg300=0.50 total=99\n"
                                  "full avg10=9.99 avg60=0.00 avg300=0.00 total=9\n";
    const std::string fullStall = "some avg10=40.00 avg60=2.00 avg300=0.50 total=99\n"
                                  "full avg10=10.00 avg60=1.00 avg300=0.00 total=9\n";
    const std::string nearly = "some avg10=9.99 avg60=0.00 avg300=0.00 total=0\n"
                               "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n";
    struct Case {
        std::optional<std::string> psi;
        std::optional<std::uint64_t> available;
        std::optional<int> level;
    };
    // Of a total of 1000.
    const Case cases[] = {
        {calm, 500, 1},
        {nearly, 500, 1},
        {someStall, 500, 2},
        {fullStall, 500, 4},
        {calm, 99, 2},
        {calm, 100, 1},
        {calm, 49, 4},
        {calm, 50, 2},
        {someStall, 10, 4},
        // Without PSI, MemAvailable alone.
        {std::nullopt, 500, 1},
        {std::nullopt, 80, 2},
        {std::nullopt, 40, 4},
        {std::string("garbage\n"), 80, 2},
        // Without MemAvailable, PSI alone.
        {someStall, std::nullopt, 2},
        {calm, std::nullopt, 1},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto psi = c.psi ? std::optional<std::string_view>(*c.psi) : std::nullopt;
        EXPECT_EQ(pressureLevel(psi, c.available, 1000), c.level)
            << (c.psi ? *c.psi : "no PSI") << " available " << c.available.value_or(0);
    }
}

} // namespace
} // namespace pelmora::linux_
