#pragma once

#include "app/support/ModelHarness.h"
#include "core/platform/fake/FakeMachine.h"
#include "core/platform/fake/FakeProcesses.h"
#include "support/Units.h"

#include <memory>
#include <string>

namespace pelmora::testing {

// The model the views are shown on: a scripted machine of 16 GiB and two cores with some commands of
// the user's. Time and samples move only when the test says so.
class UiWorld {
public:
    ModelHarness h;
    std::shared_ptr<fake::FakeProcesses> processes = std::make_shared<fake::FakeProcesses>();
    std::shared_ptr<fake::FakeMachine> machine = std::make_shared<fake::FakeMachine>();

    UiWorld() {
        machine->memoryReading.total = 16 * GiB;
        machine->memoryReading.pressureLevel = 1;
        machine->memoryReading.counters = platform::MemoryCounters{6 * GiB, 2 * GiB, 0, 0, 0};
        machine->memoryReading.swap = platform::SwapUsage{0, 2 * GiB};
        machine->active = 2;
        machine->perCore = std::vector<CPUTicks>{{100, 100, 800, 0}, {100, 100, 800, 0}};
        // Kernel ticks of 10 ms, so that CPU shares come out in whole figures.
        processes->setNanosPerTick(1e7);
    }

    // A command of the user's that started ten minutes ago.
    void add(std::int32_t pid, std::string name, std::uint64_t footprint) {
        addUserProcess(*processes, h.clock->now() - 600, pid, std::move(name), footprint);
    }

    // Two copies of one development server in a project: the advisor suggests stopping the older.
    void addTwinServers() {
        auto project = h.home.mkdir("site");
        h.home.mkdir("site/.git");
        for (std::int32_t pid : {501, 502}) {
            add(pid, "node", 200 * MiB);
            auto& copy = (*processes)[pid];
            copy.args = {"node", "server.js"};
            copy.cwd = project.string();
            copy.ports = {2500 + pid};
        }
    }

    // The model's first sample is taken (none in demo mode).
    bool start(bool demo = false) {
        h.start(processes, machine, demo);
        return demo || h.settle(1);
    }

    // The next sample, at once: the loop's sleep ends now. Change the machine only between ticks: the
    // sampler reads it on its own thread.
    bool tick() {
        auto sleep = h.loopSleep();
        return sleep && h.tickAfter(sleep->deadline);
    }

    // Every core busy by that share of its time from now to the next sample, split evenly between user
    // and system time.
    void busy(double share) {
        for (auto& core : *machine->perCore) {
            auto busyTicks = static_cast<std::uint32_t>(share * 1000);
            core.user += busyTicks / 2;
            core.system += busyTicks / 2;
            core.idle += 1000 - busyTicks;
        }
    }

    AppModel& model() { return *h.model; }
};

} // namespace pelmora::testing
