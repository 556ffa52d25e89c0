#include "core/platform/linux/LinuxCommands.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelmora {
namespace {

using testing::readFile;
using testing::TempDir;

// Waits for the child to exit, leaving it a zombie so that its session can still be asked.
void waitForExit(pid_t pid) {
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
}

void reap(pid_t pid) {
    ::waitpid(pid, nullptr, 0);
}

TEST(Launcher, StartsDetachedInItsFolderAppendingToTheLog) {
    TempDir tmp;
    auto work = tmp.mkdir("project");
    auto log = tmp.write("logs/project.log", "earlier start\n");
    ParkedCommand command{
        "/bin/sh",
        {"sh", "-c", "echo out; echo err >&2; pwd; if read line; then echo input; else echo eof; fi"},
        {},
        work.string()};
    auto pid = linux_::LinuxCommands().start(command, log);
    ASSERT_TRUE(pid);
    waitForExit(*pid);
    EXPECT_EQ(::getsid(*pid), *pid) << "not a session of its own";
    EXPECT_NE(::getsid(*pid), ::getsid(0));
    reap(*pid);
    EXPECT_EQ(readFile(log), "earlier start\nout\nerr\n" + work.string() + "\neof\n");
}

TEST(Launcher, CommandDoesNotInheritTheAppsSignalState) {
    TempDir tmp;
    auto log = tmp.path() / "signals.log";
    sigset_t term, previous;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &previous), 0);
    auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
    auto pid = linux_::LinuxCommands().start(
        ParkedCommand{"/bin/grep", {"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}, {}, tmp.str()}, log);
    ::signal(SIGPIPE, oldPipe);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ASSERT_TRUE(pid);
    reap(*pid);
    // The C library keeps two real-time signals of its own (32 and 33); only the standard ones matter.
    auto text = readFile(log);
    unsigned long long blocked = 0, ignored = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "SigBlk:\t%llx\nSigIgn:\t%llx", &blocked, &ignored), 2) << text;
    EXPECT_EQ(blocked & 0x7fffffffULL, 0u) << text;
    EXPECT_EQ(ignored & 0x7fffffffULL, 0u) << text;
}

TEST(Launcher, GivesExactlyTheRecordedEnvironment) {
    struct Case {
        std::vector<std::string> env;
        std::string output;
    };
    // Nothing of this process's own environment (PATH, HOME, ...) comes through.
    const Case cases[] = {
        {{"A=1", "B=two words", "A=again"}, "A=1\nB=two words\nA=again\n"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        TempDir run;
        auto log = run / "nested/folder/env.log";
        auto pid =
            linux_::LinuxCommands().start(ParkedCommand{"/usr/bin/env", {"env"}, c.env, run.str()}, log);
        ASSERT_TRUE(pid);
        reap(*pid);
        EXPECT_EQ(readFile(log), c.output);
    }
}

TEST(Launcher, WithoutArgumentsTheProgramIsItsOwnName) {
    TempDir tmp;
    auto script = tmp.write("show", "#!/bin/sh\necho \"$0|$#\"\n");
    std::filesystem::permissions(script, std::filesystem::perms(0755));
    auto log = tmp / "new.log";
    auto old = ::umask(0);
    auto pid = linux_::LinuxCommands().start(ParkedCommand{script.string(), {}, {}, tmp.str()}, log);
    ::umask(old);
    ASSERT_TRUE(pid);
    reap(*pid);
    EXPECT_EQ(readFile(log), script.string() + "|0\n");
    struct stat status {};
    ASSERT_EQ(::stat(log.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST(Launcher, WhatCannotStartGivesNone) {
    TempDir tmp;
    tmp.write("not-a-folder", "");
    struct Case {
        const char* name;
        ParkedCommand command;
        std::filesystem::path log;
    };
    const Case cases[] = {
        {"program removed", {(tmp / "gone").string(), {"gone"}, {}, tmp.str()}, tmp / "a.log"},
        {"folder removed", {"/bin/true", {"true"}, {}, (tmp / "gone").string()}, tmp / "a.log"},
        {"bare name, not looked up in PATH",
         {"true", {"true"}, {"PATH=/bin:/usr/bin"}, tmp.str()},
         tmp / "a.log"},
        {"log cannot be made", {"/bin/true", {"true"}, {}, tmp.str()}, tmp / "not-a-folder/a.log"},
        {"not executable", {(tmp / "not-a-folder").string(), {}, {}, tmp.str()}, tmp / "a.log"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linux_::LinuxCommands().start(c.command, c.log), std::nullopt) << c.name;
}

} // namespace
} // namespace pelmora
