#include "core/platform/linux/LinuxProcesses.h"
#include "core/system/ProcessReader.h"
#include "support/Dates.h"
#include "support/PidTakeover.h"
#include "support/Poll.h"
#include "support/SpawnedChild.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

namespace pelmora::linux_ {
namespace {

using testing::SpawnedChild;

using testing::eventually;

// A pass dated now, which reads in full only what may have changed.
std::optional<ProcSample> inPass(ProcessReader& reader, std::int32_t pid) {
    for (auto& s : reader.readAll(testing::wallClock()))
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

class Incarnations : public ::testing::Test {
protected:
    testing::TempDir dir;
    std::string cwd = std::filesystem::canonical(dir.path()).string();
    LinuxProcesses processes;
    ProcessReader reader{processes};
};

TEST_F(Incarnations, AProcessIsReadThroughExecUntilItEnds) {
    SpawnedChild child(PELMORA_TEST_CHILD, {"pelmora-child", "first"}, {}, cwd);
    ASSERT_TRUE(child.readLine().starts_with("port "));
    auto first = inPass(reader, child.pid());
    ASSERT_TRUE(first);
    EXPECT_EQ(descriptorsOn(child.pid()), 0) << "nothing stays open between passes";
    EXPECT_EQ(first->cwd, cwd);

    // exec keeps the process.
    child.send("exec");
    std::optional<ProcSample> after;
    ASSERT_TRUE(eventually([&] {
        after = inPass(reader, child.pid());
        return after && after->args == std::vector<std::string>{"sleep", "60"};
    }));
    EXPECT_EQ(after->name, "sleep");
    EXPECT_EQ(after->startTime, first->startTime);
    EXPECT_EQ(after->cwd, cwd);

    child.kill();
    child.reap();
    EXPECT_FALSE(processes.status(child.pid()));
    EXPECT_FALSE(processes.workingDirectory(child.pid()));
    EXPECT_FALSE(inPass(reader, child.pid()));
}

TEST_F(Incarnations, APidTakenOverByANewProcessIsReadAfresh) {
    SpawnedChild child(PELMORA_TEST_CHILD, {"pelmora-child", "first"}, {}, cwd);
    ASSERT_TRUE(child.readLine().starts_with("port "));
    auto first = inPass(reader, child.pid());
    ASSERT_TRUE(first);
    pid_t pid = child.pid();
    child.kill();
    child.reap();
    // A start time of its own, one clock tick at least after the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    testing::PidTakeover second(pid, "61");
    if (second.refusedHere())
        GTEST_SKIP() << "the pid cannot be taken over here: " << std::strerror(second.error());
    ASSERT_EQ(second.pid(), pid);

    // Before any listing.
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
}

} // namespace
} // namespace pelmora::linux_
