// One sampling pass over this machine's real /proc and /sys, in steady state (what cannot change for an
// incarnation already cached, processes that did not run given again), and the same pass against a floor that
// opens, reads and closes only /proc/PID/stat and /proc/PID/status of the same processes, as lean process
// monitors do. Both run with 300 more idle processes than the machine has, and a family of 13 processes
// forked without exec that share 48 MiB, as a browser's renderers share their zygote's pages. Target:
// ratio at most 0.7. The passes follow one another at once, while the reader reads a family's shares again
// once a minute: FamilyShares times one round of them, which a pass every 2 seconds spreads over 30.

#include "bench/ForkedFamily.h"
#include "bench/IdleProcesses.h"
#include "core/io/Files.h"
#include "core/platform/linux/LinuxMachine.h"
#include "core/platform/linux/LinuxProcesses.h"
#include "core/system/CPULoad.h"
#include "core/system/ProcessReader.h"
#include "core/system/SystemMemory.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace pelmora;
using Clock = std::chrono::steady_clock;

const bench::ForkedFamily& startIdleProcesses() {
    static bench::IdleProcesses idle(300);
    static bench::ForkedFamily family(12, 48, 4);
    return family;
}

// Passes are dated as the sampler dates them: processes that did not run are given again.
Date wallClock() {
    return Date::fromUnix(
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// The real /proc, counting the shares read: each walks a process's page tables.
class CountingProcesses : public linux_::LinuxProcesses {
public:
    std::optional<platform::ProportionalShare> proportionalShare(std::int32_t pid) const override {
        ++shares;
        return LinuxProcesses::proportionalShare(pid);
    }
    mutable std::size_t shares = 0;
};

// readAll, the machine's memory and the per-core counters, as the sampler takes them on every pass.
void SamplingPass(benchmark::State& state) {
    startIdleProcesses();
    linux_::LinuxProcesses processes;
    linux_::LinuxMachine machine;
    ProcessReader reader(processes);
    reader.readAll(wallClock());
    std::size_t count = 0;
    for (auto _ : state) {
        auto samples = reader.readAll(wallClock());
        count = samples.size();
        benchmark::DoNotOptimize(samples);
        benchmark::DoNotOptimize(SystemMemory::read(machine));
        benchmark::DoNotOptimize(CPUTicks::readPerCore(machine));
    }
    state.counters["processes"] = static_cast<double>(count);
}
BENCHMARK(SamplingPass)->Unit(benchmark::kMicrosecond);

// readAll alone, timed against the floor in the same iterations so both see the same machine.
void ReadAllAgainstFloor(benchmark::State& state) {
    startIdleProcesses();
    CountingProcesses processes;
    ProcessReader reader(processes);
    reader.readAll(wallClock());
    processes.shares = 0;
    double readAllSeconds = 0;
    double floorSeconds = 0;
    std::size_t processed = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto samples = reader.readAll(wallClock());
        auto middle = Clock::now();
        for (const auto& s : samples) {
            auto folder = "/proc/" + std::to_string(s.pid) + "/";
            benchmark::DoNotOptimize(io::readFile(folder + "stat"));
            benchmark::DoNotOptimize(io::readFile(folder + "status"));
        }
        auto end = Clock::now();
        readAllSeconds += std::chrono::duration<double>(middle - start).count();
        floorSeconds += std::chrono::duration<double>(end - middle).count();
        processed += samples.size();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    auto perProcess = [&](double seconds) {
        return processed ? seconds * 1e6 / static_cast<double>(processed) : 0;
    };
    state.counters["processes"] = static_cast<double>(processed) / static_cast<double>(state.iterations());
    state.counters["us_per_process"] = perProcess(readAllSeconds);
    state.counters["floor_us_per_process"] = perProcess(floorSeconds);
    state.counters["ratio"] = floorSeconds > 0 ? readAllSeconds / floorSeconds : 0;
    state.counters["shares_per_pass"] =
        static_cast<double>(processes.shares) / static_cast<double>(state.iterations());
}
BENCHMARK(ReadAllAgainstFloor)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One round of the family's proportional shares, as the reader takes them when the family appears and
// again, spread over the passes, once a minute.
void FamilyShares(benchmark::State& state) {
    const auto& family = startIdleProcesses();
    linux_::LinuxProcesses processes;
    std::vector<std::int32_t> members{family.leader()};
    for (const auto& s : ProcessReader(processes).readAll())
        if (s.ppid == family.leader())
            members.push_back(s.pid);
    std::uint64_t walked = 0;
    for (auto _ : state) {
        walked = 0;
        for (auto pid : members)
            if (auto share = processes.proportionalShare(pid))
                walked += share->footprint;
    }
    state.counters["processes"] = static_cast<double>(members.size());
    state.counters["share_mib"] = static_cast<double>(walked) / (1 << 20);
}
BENCHMARK(FamilyShares)->Unit(benchmark::kMicrosecond);

} // namespace
