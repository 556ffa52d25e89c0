#pragma once

#include "app/support/ModelHarness.h"
#include "core/platform/fake/FakeMachine.h"
#include "core/platform/fake/FakeProcesses.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace pelmora::testing {

// A model on a scripted machine for the rules views: the user's own commands and apps, a temporary
// home, and samples only when the test asks for one.
class RulesWorld {
public:
    static constexpr std::uint64_t MiB = 1024 * 1024;

    ModelHarness h;
    std::shared_ptr<fake::FakeProcesses> processes = std::make_shared<fake::FakeProcesses>();
    std::shared_ptr<fake::FakeMachine> machine = std::make_shared<fake::FakeMachine>();

    RulesWorld() {
        machine->memoryReading.total = 16 * 1024 * MiB;
        machine->memoryReading.pressureLevel = 1;
        machine->memoryReading.counters = platform::MemoryCounters{6 * 1024 * MiB, 2 * 1024 * MiB, 0, 0, 0};
        machine->memoryReading.swap = platform::SwapUsage{0, 2 * 1024 * MiB};
        machine->perCore = std::vector<CPUTicks>{{100, 100, 800, 0}};
    }

    // A command of the user's that started ten minutes ago, with its arguments when given.
    void add(std::int32_t pid, std::string name, std::uint64_t footprint,
             std::vector<std::string> args = {}) {
        addUserProcess(*processes, h.clock->now() - 600, pid, std::move(name), footprint);
        if (!args.empty())
            (*processes)[pid].args = std::move(args);
    }

    // A process of the app with that desktop id, whose entry in the home folder is named `name`.
    void addApp(std::int32_t pid, const std::string& id, const std::string& name, std::uint64_t footprint) {
        auto entry = (h.home / "applications" / (id + ".desktop")).string();
        std::filesystem::create_directories(h.home / "applications");
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << id << "\n";
        auto program = "/opt/" + id + "/" + id + std::to_string(pid);
        add(pid, id, footprint);
        (*processes)[pid].path = program;
        (*processes)[pid].args = {program};
        h.apps->bundles[program] = entry;
        h.apps->apps[entry] = AppInfo{id, name, ""};
    }

    bool start() {
        h.start(processes, machine);
        return h.settle(1);
    }

    // The next sample at once. Change the machine only between samples: the sampler reads it on its thread.
    bool tick() {
        auto sleep = h.loopSleep();
        return sleep && h.tickAfter(sleep->deadline);
    }

    AppModel& model() { return *h.model; }

    // The rules as the file on disk holds them.
    std::vector<Rule> stored() const { return h.store().loadRules(); }
};

// Shows the widget on the offscreen screen and lets it lay itself out.
inline void showNow(QWidget& widget) {
    widget.resize(1000, 700);
    widget.show();
    QApplication::processEvents();
}

} // namespace pelmora::testing
