#include "app/desktop/SessionAnchors.h"
#include "app/model/platform/fake/VirtualClock.h"
#include "app/model/sampling/Sampler.h"
#include "app/support/Child.h"
#include "app/support/DesktopSession.h"
#include "core/platform/fake/FakeAppResolver.h"
#include "core/platform/linux/LinuxMachine.h"
#include "core/platform/linux/LinuxProcesses.h"
#include "core/rules/RuleEngine.h"
#include "support/EventLoop.h"
#include "support/MachineWorld.h"
#include "support/PidTakeover.h"
#include "support/TempDir.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstring>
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

// The pids a rule on every command line with one of the patterns in it would act on, in On mode.
std::vector<std::int32_t> broadRuleReaches(const World& world,
                                           const std::vector<std::string>& patterns = {"dbus", "spi"}) {
    Rule rule;
    rule.enabled = true;
    rule.memoryMB = 0;
    rule.action = RuleAction::terminate;
    rule.target = RuleTarget::command(patterns);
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
        opener = starter->pid();
        ASSERT_NE(daemon, opener);
        ASSERT_EQ(starter->wait(), 0) << "the process that opened the socket has exited";
        // The starter's end takes its process group along, which the daemon leaves only a moment after
        // it forked.
        ASSERT_TRUE(waitUntil([this] { return ::getpgid(daemon) == daemon; }));
    }
    void TearDown() override {
        if (daemon > 1)
            ::kill(daemon, SIGKILL);
    }

    SessionAnchors anchors() const {
        return SessionAnchors({busAddress, folder / "run", folder / "no-x11", "", ""});
    }

    TempDir folder;
    std::string busAddress;
    std::int32_t daemon = 0;
    // The process that opened the socket, which the socket's credentials name.
    std::int32_t opener = 0;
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

// The pid the socket's credentials name passes to an unrelated process, before the session is first
// asked or after: that process is no anchor, and a rule reaches it.
TEST_F(ForkedSessionBus, APidTakenOverAfterTheOpenerExitedIsNoAnchor) {
    for (bool askedBefore : {false, true}) {
        SCOPED_TRACE(askedBefore ? "asked before the pid was taken over" : "first asked after");
        auto session = anchors();
        if (askedBefore) {
            auto pids = session.anchors();
            EXPECT_TRUE(holds(pids, daemon));
            EXPECT_FALSE(holds(pids, opener));
        }
        PidTakeover takeover(opener, "600");
        if (takeover.refusedHere())
            GTEST_SKIP() << "the pid cannot be taken over here: " << std::strerror(takeover.error());
        ASSERT_EQ(takeover.pid(), opener);
        World world;
        ASSERT_TRUE(spinUntil([&] {
            world = machineWorld(session.anchors());
            const ProcRow* row = machineRow(world, opener);
            return row && row->sample.name == "sleep";
        }));
        EXPECT_TRUE(holds(session.anchors(), daemon));
        EXPECT_EQ(world.protection.shield(machineRow(world, opener)->sample), Shield::none);
        EXPECT_TRUE(holds(broadRuleReaches(world, {"sleep"}), opener));
    }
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

// The session's notification server as a desktop without one running starts it: dunst, started by the
// session bus at the first notice. It is one of the session's anchors, so a broad terminate rule leaves
// it alone rather than end it for the next notice to start it again, and again.
TEST(NotificationServer, TheOneTheBusStartsOnDemandIsTheSessions) {
    if (auto missing = missingPrograms({"Xvfb", "dbus-daemon", "dunst"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    DesktopSession desktop;
    ASSERT_TRUE(desktop.startX());
    TempDir folder;
    auto dunstrc = folder.write("dunstrc", "");
    folder.write("services/org.freedesktop.Notifications.service",
                 "[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/usr/bin/dunst -config " +
                     dunstrc.string() + "\n");
    auto config = folder.write(
        "bus.conf", "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                    "<busconfig><type>session</type><listen>unix:dir=" +
                        folder.str() + "</listen><auth>EXTERNAL</auth><servicedir>" + folder.str() +
                        "/services</servicedir><policy context=\"default\"><allow send_destination=\"*\"/>"
                        "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n");
    auto bus =
        Child::start({"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"},
                     desktop.environment(), true);
    ASSERT_TRUE(bus);
    auto address = bus->readLine();
    ASSERT_TRUE(address && !address->empty());

    std::int32_t server = 0;
    {
        auto notifying =
            QDBusConnection::connectToBus(QString::fromStdString(*address), QStringLiteral("notifying"));
        auto notice = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        notice << QStringLiteral("Pelmora") << 0u << QString() << QStringLiteral("Stopped dunst") << QString()
               << QStringList() << QVariantMap() << -1;
        auto answer = notifying.call(notice, QDBus::Block, 60'000);
        EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
        server = static_cast<std::int32_t>(
            notifying.interface()->servicePid(QStringLiteral("org.freedesktop.Notifications")).value());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("notifying"));
    ASSERT_GT(server, 1);
    // Not the bus's child: it ends it before the bus goes, whatever the test found.
    struct Ending {
        std::int32_t pid;
        ~Ending() {
            ::kill(pid, SIGTERM);
            spinUntil([this] { return !fs::exists("/proc/" + std::to_string(pid)); });
        }
    } ending{server};

    SessionAnchors session({*address, folder / "run", folder / "no-x11", "", ""});
    auto pids = session.anchors();
    EXPECT_TRUE(holds(pids, server));
    World world = machineWorld(pids);
    const ProcRow* row = machineRow(world, server);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->sample.busActivated);
    EXPECT_EQ(world.protection.shield(row->sample), Shield::session);
    EXPECT_FALSE(holds(broadRuleReaches(world, {"dunst"}), server));
}

// Two graphical sessions of this user on one machine, each with its X server, window manager and bus,
// and in the second its accessibility bus and a worker; this program runs in the first. A broad rule
// here reaches this session's worker and a process without a display, never the second session's
// processes, which are left alone for that reason.
TEST(OtherSessions, ABroadRuleLeavesTheOtherSessionAlone) {
    if (auto missing = missingPrograms({"Xvfb", "openbox", "dbus-daemon"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    DesktopSession ours;
    DesktopSession theirs;
    for (auto* session : {&ours, &theirs}) {
        ASSERT_TRUE(session->startX());
        ASSERT_TRUE(session->startWindowManager());
        ASSERT_TRUE(session->startBus());
    }
    auto ourWorker = Child::start({"sleep", "601"}, ours.environment());
    auto theirWorker = Child::start({"sleep", "602"}, theirs.environment());
    auto plain = Child::start({"sleep", "603"}, {"DISPLAY=", "WAYLAND_DISPLAY="});
    ASSERT_TRUE(ourWorker && theirWorker && plain);
    std::unique_ptr<Child> launcher;
    if (fs::exists(launcherPath))
        launcher =
            Child::start({launcherPath, "--launch-immediately"},
                         {"DBUS_SESSION_BUS_ADDRESS=" + theirs.busAddress(), "DISPLAY=" + theirs.display(),
                          "XDG_RUNTIME_DIR=" + theirs.folder().str(), "HOME=" + theirs.folder().str()});

    linux_::LinuxDesktopSession::Places places{ours.busAddress(), ours.folder() / "run", "/tmp/.X11-unix",
                                               ours.display(), ""};
    Sampler sampler({std::make_shared<linux_::LinuxProcesses>(), std::make_shared<linux_::LinuxMachine>(),
                     std::make_shared<fake::FakeAppResolver>(), std::make_shared<VirtualClock>(),
                     ours.folder().str(), CoreLayout{1, 1}, std::make_shared<SessionAnchors>(places)});
    World world;
    // The accessibility bus's own daemon, once its launcher has started it.
    std::int32_t accessibility = 0;
    ASSERT_TRUE(spinUntil([&] {
        auto snapshot = sampler.sample({}, std::nullopt).result();
        world.rows = snapshot.rows;
        world.protection = snapshot.protection;
        for (const auto& row : world.rows)
            if (launcher && row.sample.ppid == launcher->pid() && row.sample.name == "dbus-daemon")
                accessibility = row.sample.pid;
        return !launcher || accessibility > 0;
    }));

    auto reached = broadRuleReaches(world, {"sleep", "openbox", "dbus", "spi", "Xvfb"});
    EXPECT_TRUE(holds(reached, ourWorker->pid()));
    EXPECT_TRUE(holds(reached, plain->pid())) << "a process without a display is the user's to act on";
    auto theirProcesses = theirs.peers();
    theirProcesses.push_back(theirWorker->pid());
    if (launcher)
        theirProcesses.insert(theirProcesses.end(), {launcher->pid(), accessibility});
    for (auto pid : theirProcesses) {
        const ProcRow* row = machineRow(world, pid);
        ASSERT_TRUE(row) << pid;
        EXPECT_EQ(leftAloneBecause(world.protection.shield(row->sample)), "it belongs to another session")
            << row->sample.name;
        EXPECT_FALSE(holds(reached, pid)) << row->sample.name;
    }
    for (auto pid : ours.peers()) {
        const ProcRow* row = machineRow(world, pid);
        ASSERT_TRUE(row) << pid;
        EXPECT_EQ(world.protection.shield(row->sample), Shield::session) << row->sample.name;
    }
}

} // namespace
} // namespace pelmora
