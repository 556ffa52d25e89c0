#pragma once

#include "app/model/AppModelServices.h"
#include "app/model/platform/fake/FakeAppActivations.h"
#include "app/model/platform/fake/FakeFileManager.h"
#include "app/model/platform/fake/FakeNotificationCenter.h"
#include "app/model/platform/fake/FakePressureEvents.h"
#include "app/model/platform/fake/FakeReaper.h"
#include "app/model/platform/fake/FakeRunningApps.h"
#include "app/model/platform/fake/FakeSystemLog.h"
#include "app/model/platform/fake/VirtualClock.h"
#include "app/model/settings/Defaults.h"
#include "core/platform/fake/FakeCommands.h"
#include "core/platform/fake/FakeMachine.h"
#include "core/platform/fake/FakePriorityControl.h"
#include "core/platform/fake/FakeProcessSignals.h"
#include "core/platform/linux/LinuxAppResolver.h"
#include "core/platform/linux/LinuxCommands.h"
#include "core/platform/linux/LinuxMachine.h"
#include "core/platform/linux/LinuxPriorityControl.h"
#include "core/platform/linux/LinuxProcesses.h"
#include "core/projects/Launchd.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>
#include <string>

namespace pelmora::bench {

// A model's services in `home` with a scripted desktop: a benchmark signals no real process, posts nothing,
// watches no window and runs no tool; what it measures is set by the caller.
inline AppModelServices scriptedDesktop(const std::string& home, std::shared_ptr<Clock> clock) {
    AppModelServices services;
    services.paths = Paths::forHome(home);
    services.defaults = std::make_shared<Defaults>(services.paths.defaultsFile());
    services.clock = std::move(clock);
    services.processSignals = std::make_shared<fake::FakeProcessSignals>();
    services.activations = std::make_shared<FakeAppActivations>();
    services.runningApps = std::make_shared<FakeRunningApps>();
    services.notifications = std::make_shared<FakeNotificationCenter>();
    services.fileManager = std::make_shared<FakeFileManager>();
    services.pressure = std::make_shared<FakePressureEvents>();
    services.log = std::make_shared<FakeSystemLog>();
    services.commands = std::make_shared<fake::FakeCommands>();
    services.reaper = std::make_shared<FakeReaper>();
    return services;
}

// The same on scripted processes and apps, a machine of 8 idle cores and 32 GiB, priorities that are only
// recorded and no service manager.
inline AppModelServices scriptedMachine(const std::string& home, std::shared_ptr<Clock> clock,
                                        std::shared_ptr<const platform::Processes> processes,
                                        std::shared_ptr<AppResolver> apps) {
    auto machine = std::make_shared<fake::FakeMachine>();
    machine->memoryReading.total = std::uint64_t{32} << 30;
    machine->active = 8;
    machine->perCore = std::vector<CPUTicks>(8, CPUTicks{100, 100, 800, 0});
    AppModelServices services = scriptedDesktop(home, std::move(clock));
    services.processes = std::move(processes);
    services.machine = std::move(machine);
    services.apps = std::move(apps);
    services.priority = std::make_shared<fake::FakePriorityControl>();
    services.launchdPIDs = [](const std::vector<ProcRow>&) { return std::set<std::int32_t>{}; };
    return services;
}

// The CPU time the calling thread has used, in seconds.
inline double threadSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The same on the real /proc, the real apps and the real priorities.
inline AppModelServices realMachine(const std::string& home, std::shared_ptr<Clock> clock) {
    AppModelServices services = scriptedDesktop(home, std::move(clock));
    services.processes = std::make_shared<linux_::LinuxProcesses>();
    services.machine = std::make_shared<linux_::LinuxMachine>();
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    services.apps = std::make_shared<linux_::LinuxAppResolver>(
        linux_::LinuxAppResolver::Paths::fromEnvironment(), desktop ? desktop : "");
    services.priority = std::make_shared<linux_::LinuxPriorityControl>();
    services.launchdPIDs = [](const std::vector<ProcRow>& rows) { return Launchd::managedPIDs(rows); };
    services.commands = std::make_shared<linux_::LinuxCommands>();
    return services;
}

// Runs events until the model has sampled past `before` snapshots and its loop sleeps again on the clock
// (the loop's sleep is the one with a tolerance).
inline void waitForTick(const int& snapshots, int before, VirtualClock& clock) {
    auto asleep = [&] {
        for (const auto& sleep : clock.sleeping())
            if (sleep.tolerance > 0)
                return true;
        return false;
    };
    while (snapshots == before || !asleep())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace pelmora::bench
