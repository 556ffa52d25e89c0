#include "core/platform/fake/FakeAppResolver.h"
#include "core/platform/linux/LinuxProcesses.h"
#include "core/system/ProcessReader.h"
#include "core/usage/UsageTracker.h"
#include "support/Dates.h"
#include "support/Poll.h"
#include "support/SpawnedChild.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace pelmora {
namespace {

using testing::SpawnedChild;
using testing::wallClock;

// A pass dated now, which reads in full only what may have changed.
std::optional<ProcSample> inPass(ProcessReader& reader, std::int32_t pid) {
    for (auto& s : reader.readAll(wallClock()))
        if (s.pid == pid)
            return s;
    return std::nullopt;
}

using testing::eventually;

// Whether no thread of the process is on a CPU: the kernel adds a slice of run time to a process's clock
// as the thread leaves the CPU, so until then a pass may not see that it ran.
bool offCpu(std::int32_t pid) {
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        auto end = line.rfind(')');
        if (end == std::string::npos || end + 2 >= line.size() || line[end + 2] == 'R')
            return false;
    }
    return !error;
}

class ProcessReaderLive : public ::testing::Test {
protected:
    testing::TempDir dir;
    std::string cwd = std::filesystem::canonical(dir.path()).string();
    std::vector<std::string> args{"pelmora-child", "--flag", "", "na\u00efve"};
    std::vector<std::string> env{"PELMORA_CHILD=1", "EMPTY=", "LANG=C.UTF-8"};
    SpawnedChild child{PELMORA_TEST_CHILD, args, env, cwd};
    linux_::LinuxProcesses processes;
    ProcessReader reader{processes};
};

TEST_F(ProcessReaderLive, SeesItsChild) {
    auto portLine = child.readLine();
    ASSERT_TRUE(portLine.starts_with("port ")) << portLine;
    int port = std::stoi(portLine.substr(5));

    auto s = reader.read(child.pid());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ppid, ::getpid());
    EXPECT_EQ(s->uid, ::geteuid());
    EXPECT_EQ(s->args, args);
    EXPECT_EQ(s->cwd, cwd);
    EXPECT_EQ(s->path, std::filesystem::canonical(PELMORA_TEST_CHILD).string());
    // The kernel keeps 15 bytes of the name; the rest comes from the executable.
    EXPECT_EQ(s->name, "pelmora_test_child");
    EXPECT_EQ(ProcessReader::environment(processes, child.pid()), env);
    // Listening on 127.0.0.1 and ::1 alike.
    EXPECT_EQ(ProcessReader::listeningPorts(processes, child.pid()), std::vector<int>{port});

    auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(s->startTime.unixSeconds(), now, 5.0);
    auto again = inPass(reader, child.pid());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->startTime, s->startTime);
    linux_::LinuxProcesses otherProcesses;
    EXPECT_EQ(ProcessReader(otherProcesses).read(child.pid())->startTime, s->startTime);
}

TEST_F(ProcessReaderLive, FootprintAndCpuTimeGrow) {
    ASSERT_TRUE(child.readLine().starts_with("port "));
    auto before = reader.read(child.pid());
    ASSERT_TRUE(before);
    ASSERT_EQ(child.request("alloc"), "ok");
    auto grown = reader.read(child.pid());
    ASSERT_TRUE(grown);
    EXPECT_GE(grown->footprint, before->footprint + (60u << 20));
    EXPECT_GE(grown->peakFootprint, grown->footprint);

    ASSERT_EQ(child.request("spin"), "ok");
    auto spun = reader.read(child.pid());
    ASSERT_TRUE(spun);
    // It burnt 0.3 s; ticks are 10 ms.
    EXPECT_GE(spun->cpuTimeNanos, grown->cpuTimeNanos + 250'000'000u);
    EXPECT_EQ(spun->perfTimeNanos, spun->cpuTimeNanos);
}

TEST_F(ProcessReaderLive, DescendantsAndEnd) {
    ASSERT_TRUE(child.readLine().starts_with("port "));
    auto line = child.request("fork");
    ASSERT_TRUE(line.starts_with("pid ")) << line;
    std::int32_t grandchild = std::stoi(line.substr(4));

    std::vector<ProcRow> rows;
    for (auto& s : reader.readAll()) {
        ProcRow row;
        row.sample = s;
        rows.push_back(row);
    }
    EXPECT_EQ(ProcessReader::descendants(child.pid(), rows), std::vector<std::int32_t>{grandchild});
    auto ours = ProcessReader::descendants(::getpid(), rows);
    auto at = [&](std::int32_t pid) { return std::find(ours.begin(), ours.end(), pid) - ours.begin(); };
    EXPECT_LT(at(child.pid()), at(grandchild));
    EXPECT_LT(at(grandchild), static_cast<long>(ours.size()));

    // Killed but not yet reaped it is a zombie, which counts as ended.
    child.kill();
    EXPECT_TRUE(eventually([&] { return !reader.read(child.pid()); }));
    EXPECT_TRUE(std::filesystem::exists("/proc/" + std::to_string(child.pid())));
    child.reap();
    EXPECT_FALSE(inPass(reader, child.pid()));
}

// A process that runs for an instant between two passes may change its working folder or its user
// without a clock tick of CPU time, a page fault or a page more in memory: the next pass still sees it,
// also when a thread other than the first made the change.
TEST_F(ProcessReaderLive, AChangeMadeInAnInstantShowsInTheNextPass) {
    ASSERT_TRUE(child.readLine().starts_with("port "));
    ASSERT_TRUE(inPass(reader, child.pid()));
    const std::string folders[] = {"/", cwd, "/tmp", cwd, "/"};
    for (const auto& folder : folders) {
        ASSERT_EQ(child.request("cd " + folder), "ok");
        ASSERT_TRUE(eventually([&] { return offCpu(child.pid()); }));
        auto s = inPass(reader, child.pid());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->cwd, folder);
    }
    ASSERT_EQ(child.request("later-cd " + cwd), "ok");
    // A pass while the second thread waits, which a busy machine may delay past the change.
    ASSERT_TRUE(inPass(reader, child.pid()));
    auto link = "/proc/" + std::to_string(child.pid()) + "/cwd";
    ASSERT_TRUE(
        eventually([&] { return std::filesystem::read_symlink(link) == cwd && offCpu(child.pid()); }));
    EXPECT_EQ(inPass(reader, child.pid())->cwd, cwd);

    if (::geteuid() != 0)
        GTEST_SKIP() << "changing the user takes root";
    const std::pair<const char*, uid_t> users[] = {
        {"euid", 65534}, {"euid", 0}, {"euid", 65534}, {"euid", 0}, {"setuid", 65534}};
    for (auto [how, uid] : users) {
        ASSERT_EQ(child.request(how + std::string(" ") + std::to_string(uid)), "ok");
        ASSERT_TRUE(eventually([&] { return offCpu(child.pid()); }));
        auto s = inPass(reader, child.pid());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->uid, uid) << how;
    }
}

// The kernel keeps 15 bytes of a program's name: the rest comes from the executable's file name, or
// from the name the program was started by when that was a link to it.
TEST(ProcessNamesLive, ALongNameIsWhole) {
    testing::TempDir dir;
    auto copy = dir / "pelmora-copied-long-name";
    auto link = dir / "pelmora-linked-long-name";
    std::filesystem::copy_file(PELMORA_TEST_CHILD, copy);
    std::filesystem::create_symlink(PELMORA_TEST_CHILD, link);
    struct Case {
        std::string program;
        std::string argv0;
        std::string name;
    };
    const Case cases[] = {
        {copy, "server", "pelmora-copied-long-name"},
        {link, link, "pelmora-linked-long-name"},
        {link, "pelmora-linked-long-name", "pelmora-linked-long-name"},
        // The kernel named it after the link, which neither the executable nor argv[0] tells.
        {link, "server", "pelmora-linked-"},
    };
    linux_::LinuxProcesses processes;
    for (const auto& c : cases) {
        SpawnedChild child(c.program, {c.argv0}, {}, dir.str());
        ASSERT_TRUE(child.readLine().starts_with("port ")) << c.program;
        ProcessReader reader(processes);
        auto s = inPass(reader, child.pid());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->name, c.name) << c.program << " as " << c.argv0;
    }
}

// A program that wakes twice a second for a moment uses about 0.1 % of a core. Counted in clock ticks, a
// pass now and then would charge it a whole tick and call it busy; it never is.
TEST(ProcessUsageLive, AProgramThatWakesForAMomentIsNeverBusy) {
    testing::TempDir dir;
    SpawnedChild child(PELMORA_TEST_CHILD, {"pelmora-child", "--wake"}, {}, dir.str());
    ASSERT_EQ(child.readLine(), "ready");
    linux_::LinuxProcesses processes;
    ProcessReader reader(processes);
    fake::FakeAppResolver apps;
    UsageTracker tracker(apps);
    std::optional<Date> firstSeen;
    double mostPercent = 0;
    // Passes half a second apart for 12 s: a 10 ms tick falls in one of them about every 5 s.
    for (int pass = 0; pass < 24; ++pass) {
        auto now = wallClock();
        auto rows = tracker.update(reader.readAll(now), now);
        auto row =
            std::find_if(rows.begin(), rows.end(), [&](const ProcRow& r) { return r.id() == child.pid(); });
        ASSERT_NE(row, rows.end());
        ASSERT_TRUE(row->sample.cpuTimeExact);
        if (!firstSeen)
            firstSeen = row->unusedSince;
        EXPECT_EQ(row->unusedSince, *firstSeen) << "pass " << pass << " at " << row->cpuPercent << " %";
        mostPercent = std::max(mostPercent, row->cpuPercent);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_GT(mostPercent, 0) << "it ran";
}

TEST_F(ProcessReaderLive, ExecReadsTheArgumentsAfresh) {
    ASSERT_TRUE(child.readLine().starts_with("port "));
    auto before = inPass(reader, child.pid());
    ASSERT_TRUE(before);
    EXPECT_EQ(before->args, args);
    child.send("exec");
    // A pass in the middle of the exec may see its arguments not yet laid out; the next one is through.
    std::optional<ProcSample> after;
    EXPECT_TRUE(eventually([&] {
        after = inPass(reader, child.pid());
        return after && after->args == std::vector<std::string>{"sleep", "60"};
    }));
    ASSERT_TRUE(after);
    EXPECT_NE(after->path, before->path);
    EXPECT_EQ(after->name, "sleep");
    EXPECT_EQ(after->startTime, before->startTime);
}

} // namespace
} // namespace pelmora
