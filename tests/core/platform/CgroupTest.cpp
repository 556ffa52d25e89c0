#include "core/platform/linux/Cgroup.h"

#include <gtest/gtest.h>

namespace pelmora::linux_ {
namespace {

TEST(Cgroup, ClassifiesPlacements) {
    struct Case {
        const char* content;
        const char* unit;
        const char* managerChild;
        bool infrastructure;
        bool userService;
        const char* login = "";
    };
    const char* manager = "0::/user.slice/user-1000.slice/user@1000.service";
    auto under = [&](const char* rest) { return std::string(manager) + rest + "\n"; };
    const std::string lines[] = {
        under("/app.slice/app-org.gnome.Terminal.slice/vte-spawn-1b2c.scope"),
        under("/app.slice/app-gnome-org.gnome.Nautilus-4242.scope"),
        under("/app.slice/syncthing.service"),
        under("/app.slice/app-flatpak-org.mozilla.firefox-1234.scope"),
        under("/session.slice/org.gnome.Shell@x11.service"),
        under("/init.scope"),
        under("/app.slice"),
        "0::/user.slice/user-1000.slice/session-2.scope\n",
        "0::/user.slice/user-1000.slice/session-c3.scope\n",
        "12:pids:/x\n1:name=systemd:/y\n0::/system.slice/cron.service\n",
    };
    const Case cases[] = {
        {lines[0].c_str(), "vte-spawn-1b2c.scope", "app.slice", false, false},
        {lines[1].c_str(), "app-gnome-org.gnome.Nautilus-4242.scope", "app.slice", false, false},
        {lines[2].c_str(), "syncthing.service", "app.slice", false, true},
        {lines[3].c_str(), "app-flatpak-org.mozilla.firefox-1234.scope", "app.slice", false, false},
        {lines[4].c_str(), "org.gnome.Shell@x11.service", "session.slice", true, false},
        {lines[5].c_str(), "init.scope", "init.scope", true, false},
        {lines[6].c_str(), "user@1000.service", "app.slice", false, false},
        {lines[7].c_str(), "session-2.scope", "", false, false, "2"},
        {lines[8].c_str(), "session-c3.scope", "", false, false, "c3"},
        {lines[9].c_str(), "cron.service", "", false, false},
    };
    for (const auto& c : cases) {
        auto placement = parseCgroup(c.content);
        ASSERT_TRUE(placement) << c.content;
        EXPECT_EQ(placement->unit, c.unit) << c.content;
        EXPECT_EQ(placement->userManagerChild, c.managerChild) << c.content;
        EXPECT_EQ(placement->isDesktopInfrastructure(), c.infrastructure) << c.content;
        EXPECT_EQ(placement->isUserService(), c.userService) << c.content;
        EXPECT_EQ(placement->loginSession(), c.login) << c.content;
    }
    EXPECT_FALSE(parseCgroup("4:memory:/a\n1:cpu:/\n"));
    EXPECT_FALSE(parseCgroup(""));
    EXPECT_EQ(parseCgroup("0::/\n")->unit, "");
}

} // namespace
} // namespace pelmora::linux_
