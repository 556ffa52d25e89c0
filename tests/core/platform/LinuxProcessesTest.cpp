#include "core/platform/linux/LinuxProcesses.h"
#include "core/system/ProcessReader.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace pelmora::linux_ {
namespace {

using testing::bootMicros;

std::string fixtureProc() {
    return testing::fixturePath("procfs/proc");
}

std::map<std::int32_t, ProcSample> byPid(const std::vector<ProcSample>& samples) {
    std::map<std::int32_t, ProcSample> map;
    for (const auto& s : samples)
        map[s.pid] = s;
    return map;
}

TEST(LinuxProcesses, ReadsTheFixtureTable) {
    LinuxProcesses processes(fixtureProc(), bootMicros);
    ProcessReader reader(processes);
    auto samples = byPid(reader.readAll());

    struct Case {
        std::int32_t pid;
        const char* name;
        std::int32_t ppid;
        std::uint32_t uid;
        const char* path;
        std::vector<std::string> args;
        std::optional<std::string> cwd;
        bool infrastructure;
    };
    const Case cases[] = {
        {1, "systemd", 0, 0, "/usr/lib/systemd/systemd", {"/sbin/init", "splash"}, "/", false},
        {900,
         "systemd",
         1,
         1000,
         "/usr/lib/systemd/systemd",
         {"/lib/systemd/systemd", "--user"},
         "/home/dev",
         true},
        // Started by the user's service manager: reported as the child of 1 like any orphan.
        {950, "gnome-shell", 1, 1000, "/usr/bin/gnome-shell", {"/usr/bin/gnome-shell"}, "/home/dev", true},
        {1200,
         "node",
         1,
         1000,
         "/usr/local/bin/node",
         {"node", "server.js", "--port", "3000"},
         "/home/dev/shop",
         false},
        {1300, "a) b) c", 1200, 1000, "/home/dev/bin/weird", {"weird", "", "x"}, "/home/dev/shop", false},
        // Another user's process: its effective uid; its links cannot be followed.
        {1400, "python3", 1, 1002, "", {"/usr/bin/python3", "-m", "http.server"}, std::nullopt, false},
        {1500,
         "very-long-program-name-beyond-th",
         1200,
         1000,
         "/opt/tools/very-long-program-name-beyond-thirty-two-bytes",
         {"very-long-program-name-beyond-thirty-two-bytes"},
         std::nullopt,
         false},
        {1501,
         "python-launcher",
         1200,
         1000,
         "/usr/bin/python3.11",
         {"python-launcher"},
         std::nullopt,
         false},
        {1600, "nameless", 1200, 1000, "/opt/tools/nameless", {"nameless"}, std::nullopt, false},
        {1601,
         "postgres",
         1200,
         1000,
         "/usr/lib/postgresql/15/bin/postgres",
         {"postgres: checkpointer "},
         std::nullopt,
         false},
    };
    std::vector<std::int32_t> expectedPids;
    for (const auto& c : cases) {
        expectedPids.push_back(c.pid);
        SCOPED_TRACE(c.pid);
        ASSERT_TRUE(samples.contains(c.pid));
        const auto& s = samples[c.pid];
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(s.ppid, c.ppid);
        EXPECT_EQ(s.uid, c.uid);
        EXPECT_EQ(s.path, c.path);
        EXPECT_EQ(s.args, c.args);
        EXPECT_EQ(s.cwd, c.cwd);
        EXPECT_EQ(s.desktopInfrastructure, c.infrastructure);
    }
    // Kernel threads (2, 17), a zombie (1301), a damaged stat (1700) and a vanished process (1800) are not.
    std::vector<std::int32_t> listed;
    for (const auto& [pid, s] : samples)
        listed.push_back(pid);
    EXPECT_EQ(listed, expectedPids);
}

TEST(LinuxProcesses, ReadsMemoryTimesAndStart) {
    LinuxProcesses processes(fixtureProc(), bootMicros);
    auto node = ProcessReader(processes).read(1200);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->footprint, (40000u + 2048u) * 1024u);
    EXPECT_EQ(node->compressed, 2048u * 1024u);
    EXPECT_EQ(node->peakFootprint, node->footprint);
    EXPECT_EQ(node->swapIns, 7u * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));
    // 250 + 50 ticks of 1/100 s.
    EXPECT_EQ(node->cpuTimeNanos, 3'000'000'000u);
    EXPECT_EQ(node->perfTimeNanos, node->cpuTimeNanos);
    // 123456 ticks after boot.
    EXPECT_NEAR(node->startTime.unixSeconds(), 1'700'001'234.56, 1e-6);
    EXPECT_FALSE(ProcessReader(processes).read(1301)) << "a zombie counts as ended";
    EXPECT_FALSE(ProcessReader(processes).read(17)) << "kernel thread";
    EXPECT_FALSE(ProcessReader(processes).read(4242)) << "no such process";
}

TEST(LinuxProcesses, ListeningPortsMatchTheProcessSockets) {
    LinuxProcesses processes(fixtureProc(), bootMicros);
    // 3000 over IPv4 and IPv6 once; not 5432 (another process's socket), not the established connection
    // on 3000; 8080 from tcp6 alone.
    EXPECT_EQ(ProcessReader::listeningPorts(processes, 1200), (std::vector<int>{3000, 8080}));
    EXPECT_EQ(ProcessReader::listeningPorts(processes, 1300), std::vector<int>{});
    EXPECT_EQ(ProcessReader::listeningPorts(processes, 4242), std::vector<int>{});
}

TEST(LinuxProcesses, EnvironmentOfAProcess) {
    LinuxProcesses processes(fixtureProc(), bootMicros);
    EXPECT_EQ(ProcessReader::environment(processes, 1200),
              (std::vector<std::string>{"NODE_ENV=development", "PORT=3000"}));
    EXPECT_EQ(ProcessReader::environment(processes, 1300), std::vector<std::string>{});
    EXPECT_EQ(ProcessReader::environment(processes, 4242), std::vector<std::string>{});
}

// A copy of the fixture tree whose pid folders the test can swap for others.
class FixtureCopy {
public:
    FixtureCopy() {
        std::filesystem::copy(fixtureProc(), root(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::copy_symlinks);
    }
    std::string root() const { return (m_dir / "proc").string(); }
    // The pid comes back as another task: a new folder, made before the old one goes so that it cannot
    // take the old one's inode.
    void write(const std::string& pid, const char* name, const std::string& content) const {
        auto folder = m_dir / "proc" / pid;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << content;
    }
    void replace(const std::string& pid, const std::string& by) const {
        namespace fs = std::filesystem;
        auto proc = m_dir / "proc";
        fs::copy(proc / by, proc / (pid + ".new"),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::remove_all(proc / pid);
        fs::rename(proc / (pid + ".new"), proc / pid);
    }

private:
    testing::TempDir m_dir;
};

TEST(LinuxProcesses, ListingTellsKernelThreadsByTheirFolder) {
    FixtureCopy tree;
    LinuxProcesses processes(tree.root(), bootMicros);
    auto listed = [&](std::int32_t pid) {
        auto pids = processes.pids();
        return std::find(pids.begin(), pids.end(), pid) != pids.end();
    };
    ASSERT_FALSE(listed(17));
    ASSERT_TRUE(listed(1500));
    tree.replace("17", "1501");
    tree.replace("1500", "2");
    EXPECT_TRUE(listed(17));
    EXPECT_FALSE(listed(1500));
}

// A new folder under a pid is a new process.
TEST(LinuxProcesses, AReplacedFolderIsReadAfresh) {
    FixtureCopy tree;
    LinuxProcesses processes(tree.root(), bootMicros);
    ProcessReader reader(processes);
    auto before = byPid(reader.readAll());
    ASSERT_EQ(before[1200].args, (std::vector<std::string>{"node", "server.js", "--port", "3000"}));
    tree.replace("1200", "1400");
    auto after = byPid(reader.readAll());
    ASSERT_TRUE(after.contains(1200));
    EXPECT_EQ(after[1200].uid, 1002u);
    EXPECT_EQ(after[1200].args, (std::vector<std::string>{"/usr/bin/python3", "-m", "http.server"}));
    EXPECT_EQ(after[1200].startTime, before[1400].startTime);
    EXPECT_EQ(after[1200].footprint, before[1400].footprint);
}

// A browser as Debian's Chromium runs: the browser, its zygote started by exec, and two renderers the
// zygote forked, which share its layout and some of its pages.
class BrowserTree : public FixtureCopy {
public:
    BrowserTree() {
        process(2000, 1200, 140720100000000);
        process(2001, 2000, 140720200000000);
        process(2002, 2001, 140720200000000);
        process(2003, 2001, 140720200000000);
        for (auto pid : {"2000", "2001", "2002", "2003"})
            write(pid, "smaps_rollup", rollup(40000, 4096));
    }
    void process(std::int32_t pid, std::int32_t ppid, std::uint64_t stack) const {
        auto name = std::to_string(pid);
        write(name, "stat",
              name + " (chromium) S " + std::to_string(ppid) + " " + name +
                  " 1 0 -1 4194560 100 0 0 0 10 5 0 0 20 0 1 0 50" + name +
                  " 10000000 500 18446744073709551615 94000000000000 94000000100000 " +
                  std::to_string(stack) +
                  " 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0 94000000200000 94000000300000 94000000400000 " +
                  std::to_string(stack + 1000) + " " + std::to_string(stack + 1100) + " " +
                  std::to_string(stack + 1100) + " " + std::to_string(stack + 1200) + " 0\n");
        status(pid, 100000, 8192);
    }
    void status(std::int32_t pid, std::uint64_t anonymousKB, std::uint64_t swapKB) const {
        write(std::to_string(pid), "status",
              "Name:\tchromium\nUid:\t1000\t1000\t1000\t1000\nVmRSS:\t  " +
                  std::to_string(anonymousKB + 9000) + " kB\nRssAnon:\t  " + std::to_string(anonymousKB) +
                  " kB\nVmSwap:\t  " + std::to_string(swapKB) + " kB\n");
    }
    // smaps_rollup as Linux 6 writes it.
    static std::string rollup(std::uint64_t pssAnonKB, std::uint64_t swapPssKB) {
        auto kB = [](std::string key, std::uint64_t value) {
            auto number = std::to_string(value);
            return key + ":" +
                   std::string(key.size() + number.size() < 24 ? 24 - key.size() - number.size() : 1, ' ') +
                   number + " kB\n";
        };
        return "55d0c0a00000-7ffc2d1f6000 ---p 00000000 00:00 0                          [rollup]\n" +
               kB("Rss", 110000) + kB("Pss", pssAnonKB + 3000) + kB("Pss_Dirty", pssAnonKB) +
               kB("Pss_Anon", pssAnonKB) + kB("Pss_File", 3000) + kB("Pss_Shmem", 0) +
               kB("Shared_Clean", 6000) + kB("Private_Dirty", 30000) + kB("Anonymous", 100000) +
               kB("Swap", 8192) + kB("SwapPss", swapPssKB) + kB("Locked", 0);
    }
};

std::pair<std::uint64_t, std::uint64_t> figuresOf(const std::vector<ProcSample>& samples, std::int32_t pid) {
    for (const auto& s : samples)
        if (s.pid == pid)
            return {s.footprint / 1024, s.compressed / 1024};
    return {};
}

TEST(LinuxProcesses, ARendererGivesItsShareOfTheZygotesPages) {
    using Figures = std::pair<std::uint64_t, std::uint64_t>;
    struct Case {
        const char* what;
        std::optional<std::string> rollup;
        std::optional<platform::ProportionalShare> share;
        Figures renderer;
    };
    const Case cases[] = {
        {"Pss_Anon and SwapPss",
         BrowserTree::rollup(40000, 4096),
         platform::ProportionalShare{(40000 + 4096) * 1024, 4096 * 1024},
         {44096, 4096}},
        {"before Linux 5.9, no Pss_Anon",
         "00400000-7ffc2d1f6000 ---p 00000000 00:00 0 [rollup]\nRss:     110000 kB\nPss:     "
         "43000 kB\nSwapPss:     4096 kB\n",
         std::nullopt,
         {108192, 8192}},
        {"no SwapPss", "Pss_Anon:     40000 kB\n", platform::ProportionalShare{40000 * 1024, 0}, {40000, 0}},
        {"empty", "", std::nullopt, {108192, 8192}},
        {"unreadable", std::nullopt, std::nullopt, {108192, 8192}},
    };
    for (const auto& c : cases) {
        BrowserTree tree;
        auto file = std::filesystem::path(tree.root()) / "2002" / "smaps_rollup";
        if (c.rollup)
            tree.write("2002", "smaps_rollup", *c.rollup);
        else
            std::filesystem::remove(file);
        LinuxProcesses processes(tree.root(), bootMicros);
        EXPECT_EQ(processes.proportionalShare(2002), c.share) << c.what;
        auto samples = ProcessReader(processes).readAll();
        EXPECT_EQ(figuresOf(samples, 2002), c.renderer) << c.what;
        EXPECT_EQ(figuresOf(samples, 2003), Figures(44096, 4096)) << c.what;
        // The browser ran its zygote by exec and shares no page with it.
        EXPECT_EQ(figuresOf(samples, 2000), Figures(108192, 8192)) << c.what;
        EXPECT_EQ(figuresOf(samples, 1200), Figures(42048, 2048)) << c.what;
    }
}

// What a renderer's pages do between two reads of its share: the status, read at every pass, moves the
// figure; the share itself is read again once it is a minute old.
TEST(LinuxProcesses, ARenderersShareIsReadAgainAfterAMinute) {
    struct Step {
        const char* what;
        double at;
        std::uint64_t pssAnonKB;
        std::uint64_t anonymousKB;
        std::uint64_t footprintKB;
    };
    // 2002's first share is a minute old at 1038: the first reads of a family spread over the minute.
    const Step steps[] = {
        {"first pass", 1000, 40000, 100000, 44096},
        {"it allocated 10 MB of its own", 1002, 30000, 110000, 54096},
        {"it freed half of what it held", 1004, 30000, 45904, 22048},
        {"its share read again", 1040, 30000, 45904, 34096},
    };
    BrowserTree tree;
    LinuxProcesses processes(tree.root(), bootMicros);
    ProcessReader reader(processes);
    for (const auto& step : steps) {
        tree.write("2002", "smaps_rollup", BrowserTree::rollup(step.pssAnonKB, 4096));
        tree.status(2002, step.anonymousKB, 8192);
        auto samples = reader.readAll(Date::fromUnix(1'700'100'000 + step.at));
        EXPECT_EQ(figuresOf(samples, 2002).first, step.footprintKB) << step.what;
    }
}

// The session a process was started for comes from its environment and its login session's scope, read
// once for its program image.
TEST(LinuxProcesses, PlacementNamesTheSessionAProcessWasStartedFor) {
    using namespace std::string_literals;
    FixtureCopy tree;
    auto folder = std::filesystem::path(tree.root()) / "1300";
    auto write = [&](const char* file, const std::string& content) {
        std::ofstream(folder / file, std::ios::binary | std::ios::trunc) << content;
    };
    write("environ",
          "HOME=/home/me\0DISPLAY=:1.0\0WAYLAND_DISPLAY=wayland-0\0XDG_RUNTIME_DIR=/run/user/1000\0"s);
    write("cgroup", "0::/user.slice/user-1000.slice/session-4.scope\n");
    LinuxProcesses processes(tree.root(), bootMicros);
    const platform::ProcessSession started{":1", "/run/user/1000/wayland-0", "4"};
    EXPECT_EQ(processes.placement(1300).session, started);
    // Without a display, in an app's scope; and a process that is not there.
    EXPECT_EQ(processes.placement(1200).session, platform::ProcessSession{});
    EXPECT_EQ(processes.placement(4242).session, platform::ProcessSession{});

    ProcessReader reader(processes);
    reader.readAll();
    ASSERT_TRUE(reader.placement(1300));
    EXPECT_EQ(reader.placement(1300)->session, started);
    EXPECT_FALSE(reader.placement(4242));
    write("environ", "DISPLAY=:2\0"s);
    reader.readAll();
    EXPECT_EQ(reader.placement(1300)->session, started);

    write("cgroup", "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                    "app-flatpak-org.example.Editor-4242.scope\n");
    write("environ", "DISPLAY=:99.0\0"s);
    EXPECT_EQ(processes.placement(1300).session, platform::ProcessSession{}) << "a sandbox's own display";
}

// A FIFO where a file of a process should be reads as nothing, and the pass goes on: nothing waits for a
// writer that never comes. Each case runs in a child that an alarm ends should a read block.
TEST(LinuxProcesses, AFifoInPlaceOfAFileReadsAsNothing) {
    struct Case {
        const char* file;
        bool listed;
        bool hasArguments;
        bool hasEnvironment;
        std::vector<int> ports;
    };
    const Case cases[] = {
        {"stat", false, false, true, {3000, 8080}},   {"status", false, false, true, {3000, 8080}},
        {"cmdline", true, false, true, {3000, 8080}}, {"environ", true, true, false, {3000, 8080}},
        {"net/tcp6", true, true, true, {3000}},       {"cgroup", true, true, true, {3000, 8080}},
    };
    for (const auto& c : cases) {
        FixtureCopy tree;
        auto file = tree.root() + "/1200/" + c.file;
        std::filesystem::remove(file);
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0) << c.file;
        EXPECT_EXIT(
            {
                ::alarm(10);
                LinuxProcesses processes(tree.root(), bootMicros);
                auto samples = byPid(ProcessReader(processes).readAll());
                bool listed = samples.contains(1200);
                bool fits = listed == c.listed && samples.contains(1300) &&
                            (!listed || !samples[1200].args.empty() == c.hasArguments) &&
                            !ProcessReader::environment(processes, 1200).empty() == c.hasEnvironment &&
                            ProcessReader::listeningPorts(processes, 1200) == c.ports;
                processes.placement(1200);
                std::_Exit(fits ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.file;
    }
}

// Root reads a file whatever its mode, so the check runs in a child that gives up root.
void expectAsNobody(const std::function<bool()>& check) {
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                                     ::setresuid(65534, 65534, 65534) != 0))
                std::_Exit(2);
            std::_Exit(check() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LinuxProcesses, UnreadableEnvironmentIsEmptyAndTheProcessStillReads) {
    testing::TempDir dir;
    namespace fs = std::filesystem;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::copy(fixtureProc(), dir / "proc", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::permissions(dir / "proc/1400/environ", fs::perms::none);
    LinuxProcesses processes((dir / "proc").string(), bootMicros);
    expectAsNobody([&] {
        auto sample = ProcessReader(processes).read(1400);
        return ProcessReader::environment(processes, 1400).empty() && sample && sample->uid == 1002 &&
               ProcessReader::environment(processes, 1200).size() == 2;
    });
}

} // namespace
} // namespace pelmora::linux_
