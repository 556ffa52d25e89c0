#include "core/projects/Launchd.h"
#include "core/platform/linux/LinuxProcesses.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

// The placement read from /proc/PID/cgroup tells a process of a user service from the rest.
TEST(Launchd, UserServicesByTheirCgroup) {
    testing::TempDir proc;
    const std::string manager = "0::/user.slice/user-1000.slice/user@1000.service";
    struct Entry {
        std::int32_t pid;
        std::string cgroup;
        bool managed;
    };
    const Entry entries[] = {
        {1, "0::/init.scope\n", false},
        {900, "0::/system.slice/cron.service\n", false},
        {1200, manager + "/init.scope\n", false},
        {1300, manager + "/app.slice/syncthing.service\n", true},
        // A child of the service stays in its unit.
        {1301, manager + "/app.slice/syncthing.service\n", true},
        {1310, "1:name=systemd:/\n" + manager + "/background.slice/tracker-miner-fs-3.service\n", true},
        {1400, manager + "/app.slice/app-org.gnome.Terminal.slice/vte-spawn-1b2c.scope\n", false},
        {1500, manager + "/app.slice/app-org.gnome.Weather@4b1c.service\n", false},
        {1600, manager + "/session.slice/org.gnome.Shell@x11.service\n", false},
        {1700, "4:memory:/x\n", false},
    };
    for (const auto& e : entries)
        proc.write(std::to_string(e.pid) + "/cgroup", e.cgroup);
    // A process that ended between listing and reading leaves no cgroup file.
    proc.mkdir("1800");

    linux_::LinuxProcesses processes(proc.str(), 0);
    for (const auto& e : entries)
        EXPECT_EQ(processes.placement(e.pid).userService, e.managed) << e.pid;
    EXPECT_FALSE(processes.placement(1800).userService);
    EXPECT_FALSE(processes.placement(4242).userService);
}

TEST(Launchd, ManagedPIDsAreTheRowsOfUserServices) {
    std::vector<ProcRow> rows(4);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].sample.pid = static_cast<std::int32_t>(100 + i);
    rows[1].sample.userService = true;
    rows[3].sample.userService = true;
    EXPECT_EQ(Launchd::managedPIDs(rows), (std::set<std::int32_t>{101, 103}));
    EXPECT_TRUE(Launchd::managedPIDs({}).empty());
}

} // namespace
} // namespace pelmora
