#include "core/platform/linux/LinuxCommands.h"

#include "support/Poll.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/wait.h>
#include <thread>

namespace pelmora {
namespace {

using namespace std::chrono_literals;

struct Tool {
    std::string path;
    std::vector<std::string> args;
};

TEST(Run, GivesStandardOutputOfSuccessfulTools) {
    struct Case {
        Tool tool;
        std::string output;
    };
    const Case cases[] = {
        // Arguments reach the tool as they are: no shell splits or expands them.
        {{"/usr/bin/printf", {"%s|", "a b", "$HOME", "*", ""}}, "a b|$HOME|*||"},
        {{"/bin/true", {}}, ""},
        {{"/usr/bin/printf", {"ok\\n\\377x\\n"}}, "ok\n\xEF\xBF\xBDx\n"},
        {{"/bin/sh", {"-c", "echo out; echo err >&2"}}, "out\n"},
    };
    for (const auto& c : cases) {
        auto output = linux_::LinuxCommands().run(c.tool.path, c.tool.args);
        ASSERT_TRUE(output) << c.tool.path;
        EXPECT_EQ(*output, c.output) << c.tool.path;
    }
}

TEST(Run, ReadsOutputLargerThanAPipeHolds) {
    auto output = linux_::LinuxCommands().run("/usr/bin/head", {"-c", "300000", "/dev/zero"});
    ASSERT_TRUE(output);
    EXPECT_EQ(output->size(), 300000u);
}

TEST(Run, GivesNothingWhenTheToolFails) {
    testing::TempDir tmp;
    auto notExecutable = tmp.write("tool", "#!/bin/sh\necho hi\n").string();
    const Tool cases[] = {
        {"/bin/false", {}},
        {"/bin/sh", {"-c", "echo partial; exit 3"}},
        {"/bin/sh", {"-c", "echo partial; kill -TERM $$"}},
        {"/nonexistent/tool", {}},
        {notExecutable, {}},
        {tmp.str(), {}},
        // A bare name is a path relative to the working folder, never looked up in PATH.
        {"true", {}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(linux_::LinuxCommands().run(c.path, c.args))
            << c.path << " " << (c.args.empty() ? "" : c.args.back());
}

// Exists and has not ended; a killed process may linger as a zombie of whoever adopted it.
bool alive(pid_t pid) {
    std::string stat = testing::readFile("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST(Run, KillsAndReapsAToolThatOutlivesTheTimeOut) {
    testing::TempDir tmp;
    auto helperPid = tmp / "helper.pid";
    const Tool cases[] = {
        {"/bin/sleep", {"30"}},
        // Closes its output first, so only the wait for its exit can notice.
        {"/bin/sh", {"-c", "exec >&-; exec /bin/sleep 30"}},
        // Its helper holds the output open too and would outlive the shell.
        {"/bin/sh", {"-c", "echo started; /bin/sleep 30 & echo $! > '" + helperPid.string() + "'; wait"}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(linux_::LinuxCommands(500ms).run(c.path, c.args)) << c.args.back();
        int status = 0;
        EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << c.args.back();
        EXPECT_EQ(errno, ECHILD) << c.args.back();
    }

    auto helper = static_cast<pid_t>(std::stoi(testing::readFile(helperPid)));
    EXPECT_TRUE(testing::eventually([&] { return !alive(helper); }))
        << "the helper " << helper << " outlived the time-out";
}

} // namespace
} // namespace pelmora
