#include "core/projects/Launcher.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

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
    auto pid = Launcher::start(command, log);
    ASSERT_TRUE(pid);
    waitForExit(*pid);
    EXPECT_EQ(::getsid(*pid), *pid) << "not a session of its own";
    EXPECT_NE(::getsid(*pid), ::getsid(0));
    reap(*pid);
    EXPECT_EQ(readFile(log), "earlier start\nout\nerr\n" + work.string() + "\neof\n");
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
        auto pid = Launcher::start(ParkedCommand{"/usr/bin/env", {"env"}, c.env, run.str()}, log);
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
    auto pid = Launcher::start(ParkedCommand{script.string(), {}, {}, tmp.str()}, log);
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
        EXPECT_EQ(Launcher::start(c.command, c.log), std::nullopt) << c.name;
}

} // namespace
} // namespace pelmora
