#include "app/desktop/SessionAnchors.h"
#include "app/support/Child.h"
#include "app/support/DesktopSession.h"
#include "core/rules/RuleEngine.h"
#include "support/EventLoop.h"
#include "support/MachineWorld.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <filesystem>

#include <unistd.h>

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace testing;

constexpr const char* launcherPath = "/usr/libexec/at-spi-bus-launcher";

bool holds(const std::vector<std::int32_t>& pids, std::int32_t pid) {
    return std::ranges::find(pids, pid) != pids.end();
}

const ProcRow* machineRow(const World& world, std::int32_t pid) {
    auto row = std::ranges::find_if(world.rows, [pid](const ProcRow& r) { return r.sample.pid == pid; });
    return row == world.rows.end() ? nullptr : &*row;
}

// The pids a rule on every command line with "dbus" or "spi" in it would act on, in On mode.
std::vector<std::int32_t> broadRuleReaches(const World& world) {
    Rule rule;
    rule.enabled = true;
    rule.memoryMB = 0;
    rule.action = RuleAction::terminate;
    rule.target = RuleTarget::command({"dbus", "spi"});
    std::vector<std::int32_t> out;
    for (const auto& decision : RuleEngine::decisions({rule}, world, Date{1e12}, {}))
        out.insert(out.end(), decision.pids.begin(), decision.pids.end());
    return out;
}

// A session bus as startx and dbus-launch start it: the daemon forks after opening its socket and the
// process that opened it exits, so that the socket's credentials name a process that is gone. The
// daemon has left the test's process group and is stopped by its pid.
class ForkedSessionBus : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = missingPrograms({"dbus-daemon"}); !missing.empty())
            GTEST_SKIP() << "needs " << missing;
        auto file = writeBusConfig(folder);
        auto starter = Child::start(
            {"dbus-daemon", "--config-file=" + file.string(), "--fork", "--print-address=1", "--print-pid=1"},
            {}, true);
        ASSERT_TRUE(starter);
        auto address = starter->readLine();
        auto pid = starter->readLine();
        ASSERT_TRUE(address && pid && !address->empty());
        ASSERT_EQ(std::from_chars(pid->data(), pid->data() + pid->size(), daemon).ec, std::errc());
        ASSERT_GT(daemon, 1);
        busAddress = *address;
        ASSERT_NE(daemon, starter->pid());
        ASSERT_EQ(starter->wait(), 0) << "the process that opened the socket has exited";
    }
    void TearDown() override {
        if (daemon > 1)
            ::kill(daemon, SIGKILL);
    }

    SessionAnchors anchors() const {
        return SessionAnchors({busAddress, folder / "run", folder / "no-x11"}, "");
    }

    TempDir folder;
    std::string busAddress;
    std::int32_t daemon = 0;
};

TEST_F(ForkedSessionBus, TheDaemonIsTheSessionsAndNoRuleReachesIt) {
    // A bus that is not the session's, for the rule to reach.
    auto other = Child::start(
        {"dbus-daemon", "--session", "--nofork", "--print-address=1", "--address=unix:dir=" + folder.str()},
        {}, true);
    ASSERT_TRUE(other && other->readLine());

    auto session = anchors();
    auto pids = session.anchors();
    EXPECT_TRUE(holds(pids, daemon));
    EXPECT_FALSE(holds(pids, other->pid()));
    // Asked again, on the connection it keeps.
    EXPECT_TRUE(holds(session.anchors(), daemon));

    World world = machineWorld(pids);
    const ProcRow* row = machineRow(world, daemon);
    ASSERT_TRUE(row);
    EXPECT_EQ(world.protection.shield(row->sample), Shield::session);
    auto reached = broadRuleReaches(world);
    EXPECT_FALSE(holds(reached, daemon));
    EXPECT_TRUE(holds(reached, other->pid()));
}

// The accessibility bus: at-spi-bus-launcher owns its name on the session bus and runs a second
// dbus-daemon, whose address the launcher gives.
TEST_F(ForkedSessionBus, TheAccessibilityBusAndItsLauncherAreTheSessions) {
    if (!fs::exists(launcherPath))
        GTEST_SKIP() << "needs at-spi2-core";
    auto launcher = Child::start({launcherPath, "--launch-immediately"},
                                 {"DBUS_SESSION_BUS_ADDRESS=" + busAddress, "XDG_RUNTIME_DIR=" + folder.str(),
                                  "HOME=" + folder.str(), "DISPLAY=", "WAYLAND_DISPLAY="});
    ASSERT_TRUE(launcher);
    std::int32_t accessibility = 0;
    ASSERT_TRUE(spinUntil([&] {
        World world = machineWorld({});
        for (const auto& row : world.rows)
            if (row.sample.ppid == launcher->pid() && row.sample.name == "dbus-daemon")
                accessibility = row.sample.pid;
        return accessibility > 0;
    }));

    auto session = anchors();
    std::vector<std::int32_t> pids;
    // The launcher takes its name once its bus answers.
    ASSERT_TRUE(spinUntil([&] {
        pids = session.anchors();
        return holds(pids, accessibility);
    }));
    EXPECT_TRUE(holds(pids, launcher->pid()));
    EXPECT_TRUE(holds(pids, daemon));

    World world = machineWorld(pids);
    for (auto pid : {daemon, launcher->pid(), accessibility}) {
        const ProcRow* row = machineRow(world, pid);
        ASSERT_TRUE(row) << pid;
        EXPECT_NE(world.protection.shield(row->sample), Shield::none) << row->sample.name;
        EXPECT_FALSE(holds(broadRuleReaches(world), pid)) << row->sample.name;
    }
}

} // namespace
} // namespace pelmora
