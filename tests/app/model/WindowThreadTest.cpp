#include "app/desktop/LinuxRunningApps.h"
#include "app/support/Child.h"
#include "app/support/ModelHarness.h"
#include "app/support/ProjectFixtures.h"
#include "core/platform/linux/LinuxMachine.h"
#include "core/platform/linux/LinuxPriorityControl.h"
#include "core/platform/linux/LinuxProcessSignals.h"
#include "core/platform/linux/LinuxProcesses.h"
#include "core/projects/Projects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

namespace pelmora {
namespace {

using namespace testing;

// The calls into the machine's interfaces that the window's thread makes once watching begins: every one
// of them reads /proc or waits on the desktop, but the resolver's name and icon of an app.
class WindowThreadCalls {
public:
    void watch() { m_watching = true; }
    void note(const char* call) {
        if (!m_watching || std::this_thread::get_id() != m_window)
            return;
        std::lock_guard lock(m_mutex);
        m_calls.emplace_back(call);
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    const std::thread::id m_window = std::this_thread::get_id();
    std::atomic<bool> m_watching = false;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

class NotedProcesses final : public platform::Processes {
public:
    NotedProcesses(std::shared_ptr<const platform::Processes> real, std::shared_ptr<WindowThreadCalls> calls)
        : m_real(std::move(real)), m_calls(std::move(calls)) {}

    std::vector<std::int32_t> pids() const override {
        m_calls->note("pids");
        return m_real->pids();
    }
    double nanosPerTick() const override { return m_real->nanosPerTick(); }
    std::optional<std::uint64_t> runTime(std::int32_t pid) const override {
        m_calls->note("runTime");
        return m_real->runTime(pid);
    }
    std::optional<platform::ProcessStatus> status(std::int32_t pid) const override {
        m_calls->note("status");
        return m_real->status(pid);
    }
    std::string executablePath(std::int32_t pid) const override {
        m_calls->note("executablePath");
        return m_real->executablePath(pid);
    }
    std::optional<std::string> workingDirectory(std::int32_t pid) const override {
        m_calls->note("workingDirectory");
        return m_real->workingDirectory(pid);
    }
    std::vector<std::string> arguments(std::int32_t pid) const override {
        m_calls->note("arguments");
        return m_real->arguments(pid);
    }
    std::vector<std::string> environment(std::int32_t pid) const override {
        m_calls->note("environment");
        return m_real->environment(pid);
    }
    std::vector<int> listeningPorts(std::int32_t pid) const override {
        m_calls->note("listeningPorts");
        return m_real->listeningPorts(pid);
    }
    platform::ProcessPlacement placement(std::int32_t pid) const override {
        m_calls->note("placement");
        return m_real->placement(pid);
    }
    std::optional<platform::ProportionalShare> proportionalShare(std::int32_t pid) const override {
        m_calls->note("proportionalShare");
        return m_real->proportionalShare(pid);
    }

private:
    std::shared_ptr<const platform::Processes> m_real;
    std::shared_ptr<WindowThreadCalls> m_calls;
};

class NotedMachine final : public platform::Machine {
public:
    NotedMachine(std::shared_ptr<const platform::Machine> real, std::shared_ptr<WindowThreadCalls> calls)
        : m_real(std::move(real)), m_calls(std::move(calls)) {}

    platform::MemoryReading memory() const override {
        m_calls->note("memory");
        return m_real->memory();
    }
    std::optional<std::vector<CPUTicks>> perCoreTicks() const override {
        m_calls->note("perCoreTicks");
        return m_real->perCoreTicks();
    }
    std::optional<CPUTicks> hostTicks() const override {
        m_calls->note("hostTicks");
        return m_real->hostTicks();
    }
    int activeProcessors() const override { return m_real->activeProcessors(); }
    std::optional<int> efficiencyProcessors() const override { return m_real->efficiencyProcessors(); }

private:
    std::shared_ptr<const platform::Machine> m_real;
    std::shared_ptr<WindowThreadCalls> m_calls;
};

class NotedPriority final : public PriorityControl {
public:
    NotedPriority(std::shared_ptr<PriorityControl> real, std::shared_ptr<WindowThreadCalls> calls)
        : m_real(std::move(real)), m_calls(std::move(calls)) {}

    std::vector<std::int32_t> threads(std::int32_t pid) override {
        m_calls->note("threads");
        return m_real->threads(pid);
    }
    std::optional<ThreadPriority> priority(std::int32_t tid) override {
        m_calls->note("priority");
        return m_real->priority(tid);
    }
    ThreadChange lowerThread(std::int32_t tid) override {
        m_calls->note("lowerThread");
        return m_real->lowerThread(tid);
    }
    ThreadChange restoreThread(std::int32_t tid, const ThreadPriority& to) override {
        m_calls->note("restoreThread");
        return m_real->restoreThread(tid, to);
    }

private:
    std::shared_ptr<PriorityControl> m_real;
    std::shared_ptr<WindowThreadCalls> m_calls;
};

class NotedSignals final : public platform::ProcessSignals {
public:
    NotedSignals(std::shared_ptr<platform::ProcessSignals> real, std::shared_ptr<WindowThreadCalls> calls)
        : m_real(std::move(real)), m_calls(std::move(calls)) {}

    bool send(const ProcessTarget& target, platform::Signal signal) override {
        m_calls->note("send");
        return m_real->send(target, signal);
    }

private:
    std::shared_ptr<platform::ProcessSignals> m_real;
    std::shared_ptr<WindowThreadCalls> m_calls;
};

class NotedApps final : public RunningApps {
public:
    NotedApps(std::shared_ptr<RunningApps> real, std::shared_ptr<WindowThreadCalls> calls)
        : m_real(std::move(real)), m_calls(std::move(calls)) {}

    void terminate(const RunningApp& instance) override {
        m_calls->note("terminate");
        m_real->terminate(instance);
    }
    void forceTerminate(const RunningApp& instance) override {
        m_calls->note("forceTerminate");
        m_real->forceTerminate(instance);
    }
    bool isTerminated(const RunningApp& instance) override {
        m_calls->note("isTerminated");
        return m_real->isTerminated(instance);
    }
    std::optional<std::string> open(const std::string& bundlePath) override {
        m_calls->note("open");
        return m_real->open(bundlePath);
    }

private:
    std::shared_ptr<RunningApps> m_real;
    std::shared_ptr<WindowThreadCalls> m_calls;
};

// Which app a process is reads /proc; what an app is called reads the index of entries.
class NotedResolver final : public AppResolver {
public:
    NotedResolver(std::shared_ptr<AppResolver> real, std::shared_ptr<WindowThreadCalls> calls)
        : m_real(std::move(real)), m_calls(std::move(calls)) {}

    void beginPass() override { m_real->beginPass(); }
    std::optional<std::string> bundlePath(const ProcSample& process) override {
        m_calls->note("bundlePath");
        return m_real->bundlePath(process);
    }
    std::optional<AppInfo> app(const std::string& bundlePath) override { return m_real->app(bundlePath); }
    std::uint64_t generation() const override { return m_real->generation(); }

private:
    std::shared_ptr<AppResolver> m_real;
    std::shared_ptr<WindowThreadCalls> m_calls;
};

Rule watchingRule(const char* name, RuleTarget target, RuleAction action, bool dryRun) {
    Rule rule;
    rule.id = Uuid::random();
    rule.name = name;
    rule.enabled = true;
    rule.dryRun = dryRun;
    rule.target = std::move(target);
    rule.unusedMinutes = 1;
    rule.action = action;
    return rule;
}

// The window's thread read /proc after start: the processes of an app for each of its rules' decisions,
// Log Only included, the status and threads of every process acted on, the checks of a terminate. On the
// test's own children, with this machine's /proc, its priorities and signals, rules act in Log Only and
// switched on, and the user lowers, restores, quits, relaunches, force quits, reads ports, refreshes the
// projects and parks one: the window's thread reads nothing of the machine all the while, quitting
// included.
TEST(WindowThread, ReadsNothingOfTheMachineWhileRulesAndTheUserAct) {
    auto calls = std::make_shared<WindowThreadCalls>();
    ModelHarness h;
    const auto bin = h.home.mkdir("bin");
    auto copy = [&](const std::filesystem::path& from, const char* name) {
        auto to = bin / name;
        std::filesystem::copy_file(from, to);
        return to.string();
    };
    const std::string napper = copy(*findProgram("sleep"), "napper");
    const std::string dozer = copy(*findProgram("sleep"), "dozer");
    const std::string held = copy(PELMORA_TEST_CHILD, "held");
    const std::string entry =
        h.home
            .write(".local/share/applications/held.desktop",
                   "[Desktop Entry]\nType=Application\nName=Held\nExec=" + held + " --hold 8\n")
            .string();
    h.apps->bundles[held] = entry;
    h.apps->apps[entry] = AppInfo{"held", "Held", ""};
    const std::string shop = repository(h.home, "code/shop");

    std::vector<std::unique_ptr<Child>> children;
    for (const auto& program : {napper, napper, dozer, dozer})
        children.push_back(Child::start({program, "1000"}));
    for (int i = 0; i < 2; ++i) {
        children.push_back(Child::start({held, "--hold", "8"}, {}, true));
        ASSERT_EQ(children.back()->readLine(), "ready");
    }
    children.push_back(Child::start({"sh", "-c", "cd '" + shop + "' && exec '" + napper + "' 1000"}));
    for (const auto& child : children)
        ASSERT_TRUE(child);
    // The relaunched app is no child of the test.
    auto heldRunning = [&] {
        std::vector<std::int32_t> pids;
        auto processes = linux_::LinuxProcesses();
        for (auto pid : processes.pids())
            if (processes.executablePath(pid) == held && processes.status(pid))
                pids.push_back(pid);
        return pids;
    };
    auto endLeftovers = std::shared_ptr<void>(nullptr, [&](void*) {
        for (auto pid : heldRunning())
            ::kill(pid, SIGKILL);
    });

    auto processes = std::make_shared<linux_::LinuxProcesses>();
    h.resolver = std::make_shared<NotedResolver>(h.apps, calls);
    h.priorityControl =
        std::make_shared<NotedPriority>(std::make_shared<linux_::LinuxPriorityControl>(), calls);
    h.processSignals =
        std::make_shared<NotedSignals>(std::make_shared<linux_::LinuxProcessSignals>(processes), calls);
    h.desktopApps =
        std::make_shared<NotedApps>(std::make_shared<LinuxRunningApps>(processes, ":4242"), calls);
    h.store().saveRules({
        watchingRule("Would quit", RuleTarget::app("held", "Held"), RuleAction::quit, true),
        watchingRule("Would end", RuleTarget::command({"napper"}), RuleAction::terminate, true),
        watchingRule("Would lower", RuleTarget::command({"dozer"}), RuleAction::lowerPriority, true),
        watchingRule("Relaunch", RuleTarget::app("held", "Held"), RuleAction::relaunch, false),
        watchingRule("Lower", RuleTarget::command({"dozer"}), RuleAction::lowerPriority, false),
        watchingRule("End", RuleTarget::command({"napper"}), RuleAction::terminate, false),
    });
    h.start(std::make_shared<NotedProcesses>(processes, calls),
            std::make_shared<NotedMachine>(std::make_shared<linux_::LinuxMachine>(), calls));
    calls->watch();
    ASSERT_TRUE(h.settle(1));
    AppModel& m = *h.model;

    // The user, before the rules act.
    auto lines = [&] { return *m.processLines().lines(Grouping::apps); };
    // By its id, or an app's by its bundle path, however many processes it has.
    auto line = [&](const std::string& id) {
        auto all = lines();
        auto found =
            std::ranges::find_if(all, [&](const Line& l) { return l.id == id || l.bundlePath == id; });
        EXPECT_NE(found, all.end()) << id;
        return found == all.end() ? Line{} : *found;
    };
    // Waits for the task, moving virtual time on by half a second whenever it does not end within a
    // moment: it may wait on the clock as well as on the tools and threads it runs.
    auto finishes = [&](auto& task) {
        for (int step = 0; step < 100; ++step) {
            if (spinUntil([&] { return task.isReady(); }, 200))
                return true;
            if (!h.run(0.5))
                return false;
        }
        return false;
    };
    auto dozers = line("cmd:dozer");
    ASSERT_EQ(awaited(m.processControl().lowerPriority(dozers.pids)), true);
    ASSERT_TRUE(awaited(m.processControl().restorePriority(dozers.pids)));
    auto app = line(entry);
    EXPECT_TRUE(m.processControl().isApp(app));
    ASSERT_TRUE(awaited(m.processControl().listeningPorts(app.targets().front())));
    auto refreshing = m.projects().refreshProjects();
    ASSERT_TRUE(finishes(refreshing));
    auto groups = Projects::groups(m.processLines().world(), m.projects().launchdPIDs());
    ASSERT_EQ(groups.size(), 1u);
    auto parking = m.projects().park(groups.front());
    ASSERT_TRUE(finishes(parking));
    ASSERT_EQ(m.projects().parked().size(), 1u);

    // The rules, in Log Only and switched on, once what they watch has been unused for a minute; the
    // relaunch measures the app again a minute later.
    ASSERT_TRUE(h.run(61));
    ASSERT_TRUE(h.run(61));
    std::set<std::string> outcomes;
    for (const auto& done : m.activityLog().entries())
        outcomes.insert(done.ruleName + ": " + done.outcome);
    EXPECT_EQ(outcomes, (std::set<std::string>{"Would quit: Would quit", "Would end: Would terminate",
                                               "Would lower: Would lower priority", "Relaunch: Relaunched",
                                               "Lower: Lowered priority", "End: Terminated"}));

    // The user again, on what the rules left: the app they relaunched, once a sample has it, and the
    // processes they lowered.
    ASSERT_TRUE(spinUntil([&] { return !heldRunning().empty(); }));
    ASSERT_TRUE(h.run(60));
    auto relaunched = line(entry);
    ASSERT_FALSE(relaunched.pids.empty());
    m.processControl().quit(relaunched);
    auto relaunching = m.processControl().relaunch(relaunched.pids);
    ASSERT_TRUE(finishes(relaunching));
    ASSERT_TRUE(h.run(60));
    // Only the test's own: as root every process of the machine would count as the user's.
    m.processControl().forceQuit({line(entry), line("cmd:dozer")});
    ASSERT_TRUE(h.workDone());

    // Quitting gives the lowered processes their priority back.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    QCoreApplication::exec();
    EXPECT_TRUE(m.processControl().lowered().empty());
    EXPECT_EQ(calls->calls(), std::vector<std::string>{});
}

} // namespace
} // namespace pelmora
