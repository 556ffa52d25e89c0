#include "core/platform/linux/LinuxDesktopSession.h"
#include "core/rules/RuleEngine.h"
#include "support/MachineWorld.h"
#include "support/PidTakeover.h"
#include "support/SpawnedChild.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <ctime>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pelmora {
namespace {

using testing::SpawnedChild;
using testing::TempDir;

bool holds(const std::vector<std::int32_t>& pids, std::int32_t pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// A socket of this process's, listening at a path, as a display server's would.
struct Listener {
    explicit Listener(const std::filesystem::path& path)
        : fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        std::filesystem::create_directories(path.parent_path());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        listening = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    ::listen(fd, 4) == 0;
    }
    ~Listener() { ::close(fd); }
    int fd;
    bool listening = false;
};

// The real session bus daemon, at a path and at an abstract address, is found through its socket;
// display sockets of X and Wayland are found in their folders.
TEST(LinuxDesktopSessionLive, FindsTheServersBehindTheSockets) {
    TempDir dir;
    for (bool abstract : {false, true}) {
        SCOPED_TRACE(abstract ? "abstract bus" : "bus at a path");
        std::string address =
            abstract ? "unix:abstract=" + dir.str() + "/abstract-bus" : "unix:path=" + dir.str() + "/bus";
        SpawnedChild bus(
            "/usr/bin/dbus-daemon",
            {"dbus-daemon", "--session", "--nofork", "--print-address=1", "--address=" + address}, {},
            dir.str());
        std::string printed = bus.readLine();
        ASSERT_FALSE(printed.empty());
        linux_::LinuxDesktopSession session({printed, {}, dir / "no-x11", "", ""});
        auto anchors = session.anchors();
        EXPECT_TRUE(holds(anchors, bus.pid()));
        // A session led from outside this pid namespace (a container) has no leader to name.
        if (::getsid(0) > 0) {
            EXPECT_TRUE(holds(anchors, ::getsid(0)));
        }
        EXPECT_FALSE(holds(anchors, ::getpid()));
        // Asked again, the answer is kept; once the bus is gone it is no longer named.
        EXPECT_EQ(session.anchors(), anchors);
        bus.kill();
        bus.reap();
        EXPECT_FALSE(holds(session.anchors(), bus.pid()));
    }

    Listener x11(dir / "x11/X7");
    Listener wayland(dir / "run/wayland-1");
    ASSERT_TRUE(x11.listening && wayland.listening);
    dir.write("x11/X8", "not a socket");
    // A server for this session's display is one of its anchors; one for another display is another
    // session's.
    using Places = linux_::LinuxDesktopSession::Places;
    using Servers = std::vector<platform::DisplayServer>;
    struct Case {
        const char* what;
        Places places;
        bool anchor;
        Servers others;
    };
    const std::string waylandSocket = (dir / "run/wayland-1").string();
    for (const auto& c : std::vector<Case>{
             {"this session's X display", {"disabled:", {}, dir / "x11", "unix:7.0", ""}, true, {}},
             {"another X display", {"disabled:", {}, dir / "x11", ":8", ""}, false, {{":7", ::getpid()}}},
             {"this session's Wayland display",
              {"disabled:", dir / "run", dir / "no-x11", "", "wayland-1"},
              true,
              {}},
             {"another Wayland display",
              {"disabled:", dir / "run", dir / "no-x11", ":7", "wayland-0"},
              false,
              {{waylandSocket, ::getpid()}}},
             {"no servers", {"disabled:", dir / "no-run", dir / "no-x11", ":7", "wayland-1"}, false, {}},
         }) {
        linux_::LinuxDesktopSession session(c.places);
        EXPECT_EQ(holds(session.anchors(), ::getpid()), c.anchor) << c.what;
        EXPECT_EQ(session.otherDisplays(), c.others) << c.what;
    }
}

// The session's leader is an anchor while the process found leading it lives: once it ends its pid is no
// anchor, nor is the process that takes the pid over.
TEST(LinuxDesktopSessionLive, TheSessionLeaderIsAnAnchorWhileItLives) {
    TempDir dir;
    SpawnedChild leader("/bin/sleep", {"sleep", "600"}, {}, "/");
    const pid_t pid = leader.pid();
    linux_::LinuxDesktopSession session({"disabled:", {}, dir / "no-x11", "", "", pid});
    EXPECT_TRUE(holds(session.anchors(), pid));
    leader.kill();
    leader.reap();
    EXPECT_FALSE(holds(session.anchors(), pid)) << "ended";

    // Start times count in clock ticks: the process that takes the pid over starts in a later one.
    const double tick = 1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const double ended = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    do
        ::clock_gettime(CLOCK_BOOTTIME, &now);
    while (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 < ended + 2 * tick);

    testing::PidTakeover takeover(pid, "600");
    if (takeover.refusedHere())
        GTEST_SKIP() << "the pid cannot be taken over here: " << std::strerror(takeover.error());
    ASSERT_EQ(takeover.pid(), pid);
    EXPECT_FALSE(holds(session.anchors(), pid)) << "taken over";
}

// A broad command rule on this machine's real processes: it reaches a shell this test started, never
// the shells and runners this test runs under, nor the test itself.
TEST(LinuxDesktopSessionLive, ABroadRuleSparesTheTestsOwnAncestors) {
    SpawnedChild shell("/bin/bash", {"bash", "-c", "sleep 60; :"}, {}, "/");
    linux_::LinuxDesktopSession session(linux_::LinuxDesktopSession::environmentPlaces());
    World world = testing::machineWorld(session.anchors());

    std::vector<std::int32_t> ancestors;
    std::vector<std::string> names{"bash"};
    for (auto pid = ::getpid(); pid > 1;) {
        auto row = std::find_if(world.rows.begin(), world.rows.end(),
                                [pid](const ProcRow& r) { return r.sample.pid == pid; });
        if (row == world.rows.end())
            break;
        ancestors.push_back(pid);
        if (!row->sample.name.empty())
            names.push_back(row->sample.name);
        pid = row->sample.ppid;
    }
    ASSERT_FALSE(ancestors.empty());

    Rule rule;
    rule.enabled = true;
    rule.memoryMB = 0;
    rule.target = RuleTarget::command(names);
    std::vector<std::int32_t> acted;
    for (const auto& decision : RuleEngine::decisions({rule}, world, Date{1e12}, {}))
        acted.insert(acted.end(), decision.pids.begin(), decision.pids.end());
    EXPECT_TRUE(holds(acted, shell.pid()));
    for (auto pid : ancestors)
        EXPECT_FALSE(holds(acted, pid)) << pid;

    rule.target = RuleTarget::agentSession(names, false);
    for (const auto& decision : RuleEngine::decisions({rule}, world, Date{1e12}, {}))
        for (auto pid : ancestors)
            EXPECT_FALSE(holds(decision.pids, pid)) << pid;
}

} // namespace
} // namespace pelmora
