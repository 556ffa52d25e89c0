#include "core/platform/linux/LinuxProcesses.h"
#include "core/system/ProcessReader.h"
#include "support/Poll.h"
#include "support/SpawnedChild.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <linux/sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

namespace pelmora::linux_ {
namespace {

using testing::SpawnedChild;

using testing::eventually;

std::optional<ProcSample> inPass(ProcessReader& reader, std::int32_t pid) {
    for (auto& s : reader.readAll())
        if (s.pid == pid)
            return s;
    return std::nullopt;
}

// This process's descriptors open on /proc/PID or a file in it.
int descriptorsOn(std::int32_t pid) {
    std::string folder = "/proc/" + std::to_string(pid);
    int count = 0;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        auto target = std::filesystem::read_symlink(fd.path(), unreadable).string();
        if (target == folder || target.starts_with(folder + "/"))
            ++count;
    }
    return count;
}

// /bin/sleep with the given argument, ended with the process that started it.
pid_t startSleep(const char* seconds) {
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(0);
        // The parent may hold every descriptor it is allowed.
        ::close_range(3, ~0U, 0);
        ::execl("/bin/sleep", "sleep", seconds, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// /bin/sleep under exactly that pid; -1 with errno when the kernel refuses (it takes privileges).
pid_t startSleepAs(pid_t pid, const char* seconds) {
    clone_args args{};
    args.exit_signal = SIGCHLD;
    args.set_tid = reinterpret_cast<std::uint64_t>(&pid);
    args.set_tid_size = 1;
    long child = ::syscall(SYS_clone3, &args, sizeof args);
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", seconds, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return static_cast<pid_t>(child);
}

class KeptFiles : public ::testing::Test {
protected:
    testing::TempDir dir;
    std::string cwd = std::filesystem::canonical(dir.path()).string();
    LinuxProcesses processes;
    ProcessReader reader{processes};
};

TEST_F(KeptFiles, BelongToTheProcessThroughExecUntilItEnds) {
    SpawnedChild child(PELMORA_TEST_CHILD, {"pelmora-child", "first"}, {}, cwd);
    ASSERT_TRUE(child.readLine().starts_with("port "));
    auto first = inPass(reader, child.pid());
    ASSERT_TRUE(first);
    EXPECT_EQ(descriptorsOn(child.pid()), 4) << "its folder, stat, status and cwd";
    EXPECT_EQ(first->cwd, cwd);

    // The same files read the new program: exec keeps the process.
    child.send("exec");
    std::optional<ProcSample> after;
    ASSERT_TRUE(eventually([&] {
        after = inPass(reader, child.pid());
        return after && after->args == std::vector<std::string>{"sleep", "60"};
    }));
    EXPECT_EQ(after->name, "sleep");
    EXPECT_EQ(after->startTime, first->startTime);
    EXPECT_EQ(after->cwd, cwd);
    EXPECT_EQ(descriptorsOn(child.pid()), 4);

    child.kill();
    child.reap();
    EXPECT_FALSE(processes.status(child.pid()));
    EXPECT_FALSE(processes.workingDirectory(child.pid()));
    EXPECT_FALSE(inPass(reader, child.pid()));
    EXPECT_EQ(descriptorsOn(child.pid()), 0) << "closed once the listing no longer shows it";
}

TEST_F(KeptFiles, APidTakenOverByANewProcessIsReadAfresh) {
    SpawnedChild child(PELMORA_TEST_CHILD, {"pelmora-child", "first"}, {}, cwd);
    ASSERT_TRUE(child.readLine().starts_with("port "));
    auto first = inPass(reader, child.pid());
    ASSERT_TRUE(first);
    pid_t pid = child.pid();
    child.kill();
    child.reap();
    // A start time of its own, one clock tick at least after the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    pid_t second = startSleepAs(pid, "61");
    if (second < 0 && (errno == EPERM || errno == ENOSYS || errno == EEXIST || errno == EINVAL))
        GTEST_SKIP() << "the pid cannot be taken over here: " << std::strerror(errno);
    ASSERT_EQ(second, pid);
    std::unique_ptr<pid_t, void (*)(pid_t*)> end(&second, [](pid_t* p) {
        ::kill(*p, SIGKILL);
        ::waitpid(*p, nullptr, 0);
    });

    // Before any listing: the first one's files fail, and the pid is read by its name.
    std::optional<platform::ProcessStatus> status;
    ASSERT_TRUE(eventually([&] {
        status = processes.status(pid);
        return status && status->name == "sleep";
    }));
    EXPECT_NE(status->startTime, first->startTime);
    EXPECT_EQ(processes.workingDirectory(pid), std::filesystem::current_path().string());
    auto now = inPass(reader, pid);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->args, (std::vector<std::string>{"sleep", "61"}));
    EXPECT_EQ(now->startTime, status->startTime);
    EXPECT_NE(now->cwd, cwd);
    EXPECT_EQ(descriptorsOn(pid), 4) << "the new process's own, the old ones closed";
}

// Runs the check in a child process, whose limits the test may lower.
void expectInChild(const std::function<bool()>& check) {
    EXPECT_EXIT(std::_Exit(check() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// Each of the sleeps in one pass, with its own arguments.
bool passReadsEach(ProcessReader& reader, const std::vector<pid_t>& sleeps) {
    std::map<std::int32_t, ProcSample> byPid;
    for (auto& s : reader.readAll())
        byPid[s.pid] = s;
    for (auto pid : sleeps) {
        auto it = byPid.find(pid);
        if (it == byPid.end() || it->second.args != std::vector<std::string>{"sleep", "62"})
            return false;
    }
    return true;
}

// Waits until each has become sleep.
bool started(const std::vector<pid_t>& sleeps) {
    return eventually([&] {
        for (auto pid : sleeps)
            if (testing::readFile("/proc/" + std::to_string(pid) + "/comm") != "sleep\n")
                return false;
        return true;
    });
}

// Each of three passes reads each of the sleeps.
bool passesReadEach(ProcessReader& reader, const std::vector<pid_t>& sleeps) {
    for (int pass = 0; pass < 3; ++pass)
        if (!passReadsEach(reader, sleeps)) {
            std::fprintf(stderr, "pass %d misses a process\n", pass);
            return false;
        }
    return true;
}

TEST(KeptFilesShort, BeyondTheLimitProcessesAreReadByPath) {
    expectInChild([] {
        rlimit limit{300, 300};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return false;
        std::vector<pid_t> sleeps;
        for (int i = 0; i < 40; ++i)
            sleeps.push_back(startSleep("62"));
        if (!started(sleeps))
            return false;
        LinuxProcesses processes;
        ProcessReader reader(processes);
        // A quarter of the limit, and at least 256, stays with the rest of the program.
        return passesReadEach(reader, sleeps) && processes.keptCount() <= (300 - 256) / 4 &&
               processes.keptCount() > 0;
    });
}

TEST(KeptFilesShort, DescriptorsRunningOutAreGivenBack) {
    expectInChild([] {
        LinuxProcesses processes;
        ProcessReader reader(processes);
        std::vector<pid_t> sleeps;
        for (int i = 0; i < 20; ++i)
            sleeps.push_back(startSleep("62"));
        if (!started(sleeps) || !passesReadEach(reader, sleeps))
            return false;
        auto kept = processes.keptCount();
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, kept * 4 + 400);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        // New processes appear, then the rest of the program takes every descriptor left.
        for (int i = 0; i < 20; ++i)
            sleeps.push_back(startSleep("62"));
        if (!started(sleeps))
            return false;
        while (::dup(0) >= 0) {
        }
        return passesReadEach(reader, sleeps) && processes.keptCount() < kept;
    });
}

} // namespace
} // namespace pelmora::linux_
