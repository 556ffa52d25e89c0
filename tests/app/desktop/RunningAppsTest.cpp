#include "app/desktop/LinuxRunningApps.h"
#include "app/desktop/X11Display.h"
#include "app/support/DesktopSession.h"
#include "core/platform/linux/LinuxProcesses.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace pelmora {
namespace {

using namespace testing;

std::optional<std::string> statField(pid_t pid, int field) {
    std::string text = readFile("/proc/" + std::to_string(pid) + "/stat");
    auto close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string value;
    for (int i = 3; i <= field && fields >> value;)
        ++i;
    return value;
}

// Running and not a zombie.
bool alive(pid_t pid) {
    auto state = statField(pid, 3);
    return state && *state != "Z";
}

std::vector<pid_t> childrenOf(pid_t pid) {
    std::istringstream list(
        readFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
    std::vector<pid_t> out;
    for (pid_t child; list >> child;)
        out.push_back(child);
    return out;
}

// The processes of a made-up app carry a marker in their environment, which their children inherit as
// they would inherit the app's systemd scope; the lookup reads it back from /proc. An instance holds the
// processes the sample found of it, as the model hands it over.
class RunningAppsTest : public ::testing::Test {
protected:
    const std::string m_bundleID = std::string("org.example.") +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                   std::to_string(::getpid());
    const DesktopApp m_app{"/usr/share/applications/" + m_bundleID + ".desktop", m_bundleID};
    const std::vector<std::string> m_marker{"PELMORA_TEST_APP=" + m_bundleID};
    const std::shared_ptr<linux_::LinuxProcesses> m_processes = std::make_shared<linux_::LinuxProcesses>();

    bool ofApp(pid_t pid) const {
        std::string environment = readFile("/proc/" + std::to_string(pid) + "/environ");
        std::istringstream entries(environment);
        for (std::string entry; std::getline(entries, entry, '\0');)
            if (entry == m_marker.front())
                return true;
        return false;
    }
    ProcessTarget target(pid_t pid) const { return {pid, m_processes->status(pid)->startTime}; }
    // The instance of that main process with those helpers.
    RunningApp instance(pid_t main, const std::vector<pid_t>& helpers = {}) const {
        RunningApp out{main, target(main).start, m_app, {target(main)}};
        for (pid_t helper : helpers)
            out.processes.push_back(target(helper));
        return out;
    }

    // Waits until a shell started its background children.
    static std::vector<pid_t> started(const Child& shell, std::size_t count) {
        std::vector<pid_t> children;
        waitUntil([&] { return (children = childrenOf(shell.pid())).size() == count; });
        return children;
    }
};

TEST_F(RunningAppsTest, ForceQuitEndsEveryProcessOfTheInstanceAndNothingElse) {
    // The second child left the app, as a shell started in a terminal app does.
    auto app = Child::start({"sh", "-c", "sleep 1000 & env -u PELMORA_TEST_APP sleep 1001 & wait"}, m_marker);
    auto children = started(*app, 2);
    ASSERT_EQ(children.size(), 2u);
    // Until env has run sleep, the outsider still carries the marker.
    auto isSleep = [](pid_t pid) { return readFile("/proc/" + std::to_string(pid) + "/comm") == "sleep\n"; };
    ASSERT_TRUE(waitUntil([&] { return isSleep(children[0]) && isSleep(children[1]); }));
    pid_t helper = ofApp(children[0]) ? children[0] : children[1];
    pid_t outsider = helper == children[0] ? children[1] : children[0];
    // The outsider is no child of ours and outlives the shell; it goes with the test.
    std::unique_ptr<pid_t, void (*)(pid_t*)> cleanup(&outsider, [](pid_t* pid) { ::kill(*pid, SIGKILL); });

    LinuxRunningApps apps(m_processes, ":4242");
    const RunningApp running = instance(app->pid(), {helper});
    EXPECT_FALSE(apps.isTerminated(running));
    apps.forceTerminate(running);

    EXPECT_EQ(app->wait(), 128 + SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return !alive(helper); }));
    EXPECT_TRUE(alive(outsider));
    EXPECT_TRUE(apps.isTerminated(running));
}

TEST_F(RunningAppsTest, PoliteQuitWithoutWindowsIsSigtermToTheMainProcess) {
    auto app = Child::start({"sh", "-c", "trap 'exit 7' TERM; sleep 1000 & wait"}, m_marker);
    auto helper = started(*app, 1);
    ASSERT_EQ(helper.size(), 1u);

    LinuxRunningApps apps(m_processes, ":4242");
    const RunningApp running = instance(app->pid(), helper);
    apps.terminate(running);
    // Ended but not yet reaped: a zombie counts as ended.
    EXPECT_TRUE(waitUntil([&] { return apps.isTerminated(running); }));
    EXPECT_EQ(app->wait(), 7);
    EXPECT_TRUE(alive(helper[0])) << "a polite quit leaves the helpers to the app";
    ::kill(helper[0], SIGKILL);
}

TEST_F(RunningAppsTest, AnotherIncarnationOfThePidIsNeverSignalled) {
    auto app = Child::start({"sleep", "1000"}, m_marker);
    LinuxRunningApps apps(m_processes, ":4242");
    RunningApp earlier = instance(app->pid());
    // One clock tick earlier.
    earlier.startTime = earlier.startTime - 0.01;
    earlier.processes.front().start = earlier.startTime;

    EXPECT_TRUE(apps.isTerminated(earlier));
    apps.terminate(earlier);
    apps.forceTerminate(earlier);
    EXPECT_TRUE(waitUntil([&] { return asleepWithoutSignals(app->pid()); }));
    EXPECT_FALSE(app->wait(0ms));
}

TEST_F(RunningAppsTest, PoliteQuitClosesTheInstancesWindows) {
    if (auto missing = missingPrograms({"Xvfb", "openbox"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    DesktopSession session;
    ASSERT_TRUE(session.startX());
    ASSERT_TRUE(session.startWindowManager());
    auto environment = session.environment();
    environment.push_back(m_marker.front());
    // It ignores SIGTERM: only closing its window ends it.
    auto window = Child::start({PELMORA_TEST_WINDOW, "--ignore-term"}, environment, true);
    auto id = window ? window->readLine() : std::nullopt;
    ASSERT_TRUE(id);
    // Mapped is not yet managed: the window manager lists it a moment later.
    auto display = X11Display::connect(session.display());
    ASSERT_TRUE(display);
    auto managed = [&] {
        auto windows = display->clientList();
        return std::find(windows.begin(), windows.end(), std::stoul(*id)) != windows.end();
    };
    ASSERT_TRUE(waitUntil(managed));

    LinuxRunningApps apps(m_processes, session.display());
    apps.terminate(instance(window->pid()));
    EXPECT_EQ(window->wait(), 0);
}

// Reads what the started program recorded of itself: its arguments, session, parent, working folder,
// standard input and startup id.
class OpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir.write("my apps/record", "#!/bin/sh\n"
                                      "for last; do :; done\n"
                                      "read -r pid comm state ppid pgrp sid rest < /proc/$$/stat\n"
                                      "{\n"
                                      "  for a; do echo \"arg=$a\"; done\n"
                                      "  echo \"pid=$$\"; echo \"ppid=$ppid\"; echo \"sid=$sid\"\n"
                                      "  echo \"cwd=$(pwd)\"; echo \"stdin=$(readlink /proc/$$/fd/0)\"\n"
                                      "  echo \"startup=$DESKTOP_STARTUP_ID\"\n"
                                      "} > \"$last.tmp\" && mv \"$last.tmp\" \"$last\"\n"
                                      "exec sleep 1000\n");
        std::filesystem::permissions(m_dir / "my apps/record", std::filesystem::perms::owner_all);
        m_dir.mkdir("work");
    }
    void TearDown() override {
        if (m_started > 0)
            ::kill(m_started, SIGKILL);
    }

    std::string entry(const std::string& name, const std::string& content) const {
        return m_dir.write("applications/" + name, content).string();
    }

    std::multimap<std::string, std::string> record() {
        std::multimap<std::string, std::string> out;
        std::istringstream lines(readFile(m_dir / "out"));
        for (std::string line; std::getline(lines, line);)
            out.emplace(line.substr(0, line.find('=')), line.substr(line.find('=') + 1));
        if (auto pid = out.find("pid"); pid != out.end())
            m_started = std::stoi(pid->second);
        return out;
    }

    TempDir m_dir;
    pid_t m_started = 0;
};

TEST_F(OpenTest, StartsTheEntrysCommandDetachedAndWithoutFocus) {
    auto path = entry("org.example.Recorder.desktop",
                      "[Desktop Entry]\nType=Application\nName=Recorder\n"
                      "Exec=\"" +
                          (m_dir / "my apps/record").string() + "\" --flag %U \"two words\" %f 100%% " +
                          (m_dir / "out").string() + "\nPath=" + (m_dir / "work").string() + "\n");
    LinuxRunningApps apps(std::make_shared<linux_::LinuxProcesses>(), ":4242");
    EXPECT_EQ(apps.open(path), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(m_dir / "out"); }));

    auto recorded = record();
    std::vector<std::string> arguments;
    for (auto [it, end] = recorded.equal_range("arg"); it != end; ++it)
        arguments.push_back(it->second);
    EXPECT_EQ(arguments, (std::vector<std::string>{"--flag", "two words", "100%", (m_dir / "out").string()}));
    auto value = [&](const std::string& key) { return recorded.find(key)->second; };
    EXPECT_NE(value("sid"), std::to_string(::getsid(0))) << "a session of its own";
    EXPECT_NE(value("ppid"), std::to_string(::getpid())) << "not left as our child";
    EXPECT_EQ(value("cwd"), (m_dir / "work").string());
    EXPECT_EQ(value("stdin"), "/dev/null");
    EXPECT_TRUE(value("startup").ends_with("_TIME0")) << value("startup");
}

TEST_F(OpenTest, EntriesThatCannotRunGiveAReason) {
    LinuxRunningApps apps(std::make_shared<linux_::LinuxProcesses>(), ":4242");
    struct Case {
        std::string path;
        std::string name;
    };
    for (const auto& [path, name] : {
             Case{(m_dir / "applications/absent.desktop").string(), "absent"},
             Case{entry("link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n"),
                  "Site"},
             Case{entry("quote.desktop", "[Desktop Entry]\nType=Application\nName=Quote\nExec=\"open end\n"),
                  "Quote"},
             Case{entry("gone.desktop",
                        "[Desktop Entry]\nType=Application\nName=Gone\nExec=/nonexistent/bin/gone\n"),
                  "Gone"},
         }) {
        auto error = apps.open(path);
        ASSERT_TRUE(error) << path;
        EXPECT_NE(error->find("“" + name + "”"), std::string::npos) << *error;
    }
}

} // namespace
} // namespace pelmora
