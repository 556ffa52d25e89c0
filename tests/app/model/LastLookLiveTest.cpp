#include "app/desktop/LinuxRunningApps.h"
#include "app/desktop/LinuxServices.h"
#include "app/desktop/X11Activations.h"
#include "app/support/DesktopSession.h"
#include "app/support/ModelHarness.h"
#include "core/platform/linux/LinuxMachine.h"
#include "core/platform/linux/LinuxProcessSignals.h"
#include "core/platform/linux/LinuxProcesses.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <utility>

extern char** environ;

namespace pelmora {
namespace {

using namespace testing;

// Idle processes of the test's own, as many as a busy desktop runs: every walk of /proc takes long among
// them. They end with the crowd. Spawned, not forked: a fork copies this sanitized program's page tables
// each time, and thousands of them take minutes on a busy machine.
class Crowd {
public:
    explicit Crowd(int size) {
        char sleep[] = "sleep";
        char seconds[] = "100000";
        char* argv[] = {sleep, seconds, nullptr};
        for (int i = 0; i < size; ++i) {
            pid_t pid = 0;
            if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) == 0)
                m_pids.push_back(pid);
        }
    }
    ~Crowd() {
        for (pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }
    std::size_t size() const { return m_pids.size(); }

private:
    std::vector<pid_t> m_pids;
};

// The desktop's running apps, each request noted before it is passed on.
class RecordedApps final : public RunningApps {
public:
    explicit RecordedApps(std::shared_ptr<RunningApps> real) : m_real(std::move(real)) {}

    void terminate(const RunningApp& instance) override {
        note(instance);
        m_real->terminate(instance);
    }
    void forceTerminate(const RunningApp& instance) override {
        note(instance);
        m_real->forceTerminate(instance);
    }
    bool isTerminated(const RunningApp& instance) override { return m_real->isTerminated(instance); }
    std::optional<std::string> open(const std::string& bundlePath) override {
        return m_real->open(bundlePath);
    }

    std::vector<std::int32_t> asked() const {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    void note(const RunningApp& instance) {
        std::lock_guard lock(m_mutex);
        m_asked.push_back(instance.pid);
    }

    std::shared_ptr<RunningApps> m_real;
    mutable std::mutex m_mutex;
    std::vector<std::int32_t> m_asked;
};

// The editor was quit when the user brought it forward in the moment after a tick's sample: the window's
// thread, walking /proc among thousands of processes for the editor's instances, took the switch in only
// after it had asked the editor to quit. On a real X server with openbox and a few thousand idle
// processes, the editor brought forward right after the sample that finds it unused is left alone, and
// quit only once it has been unused for a minute again.
TEST(LastLookOnX11, AnAppBroughtForwardRightAfterTheSampleIsLeftAlone) {
    if (auto missing = missingPrograms({"Xvfb", "openbox", "xdotool", "sleep"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    DesktopSession session;
    ASSERT_TRUE(session.startX());
    ASSERT_TRUE(session.startWindowManager());
    Crowd crowd(3000);
    ASSERT_EQ(crowd.size(), 3000u);

    // Two apps, each its own copy of the test window, so that their programs tell them apart.
    ModelHarness h;
    std::map<std::string, std::string> programs;
    for (const auto& [id, name] : {std::pair{"editor", "Editor"}, std::pair{"mail", "Mail"}}) {
        auto program = h.home / "bin" / id;
        std::filesystem::create_directories(program.parent_path());
        std::filesystem::copy_file(PELMORA_TEST_WINDOW, program);
        std::string entry = std::string("/usr/share/applications/") + id + ".desktop";
        h.apps->bundles[program.string()] = entry;
        h.apps->apps[entry] = AppInfo{id, name, ""};
        programs[id] = program.string();
    }
    auto open = [&](const char* name) -> std::pair<std::unique_ptr<Child>, std::string> {
        auto window = Child::start({programs[name]}, session.environment(), true);
        auto id = window ? window->readLine() : std::nullopt;
        return {std::move(window), id.value_or("")};
    };
    auto [editor, editorWindow] = open("editor");
    auto [mail, mailWindow] = open("mail");
    ASSERT_TRUE(editor && mail && !editorWindow.empty() && !mailWindow.empty());
    auto activate = [&](const std::string& window) {
        return run({"xdotool", "windowactivate", "--sync", window}, session.environment()).has_value();
    };
    ASSERT_TRUE(activate(mailWindow));

    auto processes = std::make_shared<linux_::LinuxProcesses>();
    auto apps =
        std::make_shared<RecordedApps>(std::make_shared<LinuxRunningApps>(processes, session.display()));
    h.processSignals = std::make_shared<linux_::LinuxProcessSignals>(processes);
    h.desktopApps = apps;
    h.source = std::make_shared<X11Activations>(appLookup(processes, h.apps), session.display(), h.clock);
    h.store().saveRules({quitWhenUnused("editor", "Editor", 1)});
    h.start(processes, std::make_shared<linux_::LinuxMachine>());
    ASSERT_TRUE(h.settle(1));
    auto inFront = [&](const char* id) {
        return spinUntil([&] { return h.model->processLines().world().frontmostBundleID == id; });
    };
    ASSERT_TRUE(inFront("mail"));

    bool armed = true;
    QObject::connect(&h.model->processLines(), &ProcessLines::snapshotChanged, [&] {
        if (std::exchange(armed, false)) {
            ASSERT_TRUE(activate(editorWindow));
        }
    });
    // A minute unused: this tick's rules find it due, but it came forward after the sample.
    ASSERT_TRUE(h.tickAfter(60));
    EXPECT_FALSE(armed);
    EXPECT_TRUE(apps->asked().empty());
    EXPECT_EQ(h.log->lines, std::vector<std::string>{"Quit Editor: Left alone Editor: it may be in use"});
    ASSERT_TRUE(inFront("editor"));
    EXPECT_FALSE(editor->wait(0ms)) << "the editor runs on";

    // Half a minute later it leaves the front: a minute after that the rule quits it, closing its window.
    h.clock->advance(30);
    ASSERT_TRUE(activate(mailWindow));
    ASSERT_TRUE(inFront("mail"));
    ASSERT_TRUE(h.tickAfter(30));
    EXPECT_TRUE(apps->asked().empty()) << "not yet unused for a minute";
    ASSERT_TRUE(h.tickAfter(60));
    EXPECT_EQ(apps->asked(), std::vector<std::int32_t>{editor->pid()});
    EXPECT_EQ(editor->wait(), 0);
    ASSERT_TRUE(h.run(1));
    EXPECT_EQ(h.log->lines.back(), "Quit Editor: Quit Editor");
}

} // namespace
} // namespace pelmora
