// The application model's loop on this machine's real /proc and /sys and the real clock, sampling every
// 2 seconds as while a window is open, with no desktop: no windows, notifications or signals sent.
// peers.sh measures its CPU time beside other monitors. Runs until SIGTERM or SIGINT.

#include "app/desktop/LinuxClock.h"
#include "app/desktop/QuitSignals.h"
#include "app/model/AppModel.h"
#include "app/model/platform/fake/FakeAppActivations.h"
#include "app/model/platform/fake/FakeNotificationCenter.h"
#include "app/model/platform/fake/FakePressureEvents.h"
#include "app/model/platform/fake/FakeRunningApps.h"
#include "app/model/platform/fake/FakeSystemLog.h"
#include "core/platform/fake/FakeProcessSignals.h"
#include "core/platform/linux/LinuxAppResolver.h"
#include "core/platform/linux/LinuxMachine.h"
#include "core/platform/linux/LinuxPriorityControl.h"
#include "core/platform/linux/LinuxProcesses.h"
#include "core/projects/Launchd.h"

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace pelmora;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QuitSignals quit;

    // A home of its own: no rules act and nothing the user keeps is touched.
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-loop-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return 1;
    std::string home = pattern;

    AppModelServices services;
    services.paths = Paths::forHome(home);
    services.defaults = std::make_shared<Defaults>(services.paths.defaultsFile());
    services.defaults->setOpenInterval(2);
    services.clock = std::make_shared<LinuxClock>();
    services.processes = std::make_shared<linux_::LinuxProcesses>();
    services.machine = std::make_shared<linux_::LinuxMachine>();
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    services.apps = std::make_shared<linux_::LinuxAppResolver>(linux_::LinuxAppResolver::Paths::fromEnvironment(),
                                                               desktop ? desktop : "");
    services.priority = std::make_shared<linux_::LinuxPriorityControl>();
    services.processSignals = std::make_shared<fake::FakeProcessSignals>();
    services.activations = std::make_shared<FakeAppActivations>();
    services.runningApps = std::make_shared<FakeRunningApps>();
    services.notifications = std::make_shared<FakeNotificationCenter>();
    services.pressure = std::make_shared<FakePressureEvents>();
    services.log = std::make_shared<FakeSystemLog>();
    services.launchdPIDs = [](const std::vector<ProcRow>& rows) { return Launchd::managedPIDs(rows); };
    int status = 0;
    {
        AppModel model(std::move(services), false);
        model.updateVisibility(true);
        status = app.exec();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}
