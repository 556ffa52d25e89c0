#include "core/projects/Launchd.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

TEST(Launchd, ListsTheProcessesOfUserServices) {
    testing::TempDir proc;
    const std::string manager = "0::/user.slice/user-1000.slice/user@1000.service";
    struct Entry {
        const char* name;
        std::string cgroup;
        bool managed;
    };
    const Entry entries[] = {
        {"1", "0::/init.scope\n", false},
        {"900", "0::/system.slice/cron.service\n", false},
        {"1200", manager + "/init.scope\n", false},
        {"1300", manager + "/app.slice/syncthing.service\n", true},
        // A child of the service stays in its unit.
        {"1301", manager + "/app.slice/syncthing.service\n", true},
        {"1310", "1:name=systemd:/\n" + manager + "/background.slice/tracker-miner-fs-3.service\n", true},
        {"1400", manager + "/app.slice/app-org.gnome.Terminal.slice/vte-spawn-1b2c.scope\n", false},
        {"1500", manager + "/app.slice/app-org.gnome.Weather@4b1c.service\n", false},
        {"1600", manager + "/session.slice/org.gnome.Shell@x11.service\n", false},
        {"1700", "4:memory:/x\n", false},
        {"self", manager + "/app.slice/syncthing.service\n", false},
        {"-5", manager + "/app.slice/syncthing.service\n", false},
        {"99999999999", manager + "/app.slice/syncthing.service\n", false},
    };
    std::set<std::int32_t> expected;
    for (const auto& e : entries) {
        proc.write(std::string(e.name) + "/cgroup", e.cgroup);
        if (e.managed)
            expected.insert(std::stoi(e.name));
    }
    // A process that ended between listing and reading leaves no cgroup file.
    proc.mkdir("1800");
    proc.write("2000", "");

    EXPECT_EQ(Launchd::managedPIDs(proc.str()), expected);
    EXPECT_TRUE(Launchd::managedPIDs(proc.str() + "/missing").empty());
}

} // namespace
} // namespace pelmora
