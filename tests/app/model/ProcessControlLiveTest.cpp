#include "app/desktop/LinuxRunningApps.h"
#include "app/desktop/LinuxServices.h"
#include "app/support/Child.h"
#include "app/support/ControlledWorld.h"
#include "core/platform/linux/LinuxMachine.h"
#include "core/platform/linux/LinuxPriorityControl.h"
#include "core/platform/linux/LinuxProcessSignals.h"
#include "core/platform/linux/LinuxProcesses.h"
#include "core/store/LoweredFile.h"
#include "core/system/ProcessReader.h"
#include "support/Signals.h"
#include "support/TempDir.h"
#include "support/Units.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <linux/ioprio.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>

namespace pelmora {
namespace {

using testing::asleepWithoutSignals;
using testing::Child;
using testing::finish;
using testing::Finished;
using testing::waitUntil;
using namespace std::chrono_literals;

using testing::MiB;

// The state letter of /proc/PID/stat; '?' once the process is reaped.
char stateOf(pid_t pid) {
    std::string text = testing::readFile("/proc/" + std::to_string(pid) + "/stat");
    auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// The model on this machine's /proc, sending real signals to the test's own children; time is virtual.
class LiveControl : public ::testing::Test {
protected:
    void start() {
        h.processSignals = std::make_shared<linux_::LinuxProcessSignals>(processes);
        h.start(processes, std::make_shared<linux_::LinuxMachine>());
        ASSERT_TRUE(h.settle(1));
    }
    Date startOf(pid_t pid) {
        for (const auto& row : h.model->processLines().snapshot().rows)
            if (row.id() == pid)
                return row.sample.startTime;
        ADD_FAILURE() << pid << " is not in the sample";
        return {};
    }

    testing::ModelHarness h;
    std::shared_ptr<linux_::LinuxProcesses> processes = std::make_shared<linux_::LinuxProcesses>();
};

TEST_F(LiveControl, TerminateEndsAChildOnSigtermAndOneThatIgnoresItAfterTenSeconds) {
    auto polite = Child::start({"sleep", "1000"});
    auto stubborn = Child::start({"sh", "-c", "trap '' TERM; echo ready; exec sleep 1000"}, {}, true);
    ASSERT_TRUE(polite && stubborn);
    ASSERT_EQ(stubborn->readLine(), "ready");
    start();
    double t0 = h.clock->continuous();
    Finished<bool> politeDone, stubbornDone;
    finish(h.model->processControl().terminate(std::vector<std::int32_t>{polite->pid()}, false), politeDone,
           *h.clock);
    finish(h.model->processControl().terminate(std::vector<std::int32_t>{stubborn->pid()}, false),
           stubbornDone, *h.clock);

    // Ended, not yet reaped: a zombie counts as gone at the next check.
    ASSERT_TRUE(waitUntil([&] { return stateOf(polite->pid()) == 'Z'; }));
    ASSERT_TRUE(h.run(0.5));
    ASSERT_TRUE(politeDone.value);
    EXPECT_TRUE(*politeDone.value);
    EXPECT_LE(politeDone.at - t0, 0.5 + 1e-9);
    EXPECT_EQ(polite->wait(), 128 + SIGTERM);

    ASSERT_TRUE(h.run(9.45));
    EXPECT_FALSE(stubbornDone.value);
    EXPECT_NE(stateOf(stubborn->pid()), 'Z') << "SIGKILL only after 20 checks";
    ASSERT_TRUE(h.run(0.1));
    ASSERT_TRUE(waitUntil([&] { return stateOf(stubborn->pid()) == 'Z'; }));
    EXPECT_FALSE(stubbornDone.value) << "the last check comes 0.3 s after SIGKILL";
    ASSERT_TRUE(h.run(0.3));
    ASSERT_TRUE(stubbornDone.value);
    EXPECT_TRUE(*stubbornDone.value);
    EXPECT_NEAR(stubbornDone.at - t0, 10.3, 1e-6);
    EXPECT_EQ(stubborn->wait(), 128 + SIGKILL);
}

TEST_F(LiveControl, AnotherIncarnationOrAProcessNotSampledGetsNoSignal) {
    auto child = Child::start({"sleep", "1000"});
    ASSERT_TRUE(child);
    start();
    auto late = Child::start({"sleep", "1000"});
    ASSERT_TRUE(late);
    Finished<bool> earlier, unsampled;
    finish(h.model->processControl().terminate(
               std::vector<ProcessTarget>{{child->pid(), startOf(child->pid()) - 0.01}}, false),
           earlier, *h.clock);
    finish(h.model->processControl().terminate(std::vector<std::int32_t>{late->pid()}, false), unsampled,
           *h.clock);
    ASSERT_TRUE(waitUntil([&] { return earlier.value && unsampled.value; }));
    EXPECT_EQ(earlier.value, true) << "gone already, without a wait";
    EXPECT_EQ(unsampled.value, true);
    EXPECT_TRUE(waitUntil([&] { return asleepWithoutSignals(child->pid()); }));
    EXPECT_TRUE(waitUntil([&] { return asleepWithoutSignals(late->pid()); }));
    EXPECT_FALSE(child->wait(0ms));
    EXPECT_FALSE(late->wait(0ms));

    Finished<bool> forced;
    finish(h.model->processControl().terminate(std::vector<std::int32_t>{child->pid()}, true), forced,
           *h.clock);
    ASSERT_TRUE(waitUntil([&] { return forced.value.has_value(); }));
    EXPECT_EQ(forced.value, true);
    EXPECT_EQ(child->wait(), 128 + SIGKILL);
}

TEST_F(LiveControl, LowersAndRestoresARealChild) {
    h.priorityControl = std::make_shared<linux_::LinuxPriorityControl>();
    auto child = Child::start({"sleep", "1000"});
    ASSERT_TRUE(child);
    start();
    ASSERT_EQ(testing::awaited(h.model->processControl().lowerPriority({child->pid()})), true);
    EXPECT_EQ(::sched_getscheduler(child->pid()), SCHED_IDLE);
    ASSERT_TRUE(h.model->processControl().lowered().contains(child->pid()));
    EXPECT_EQ(h.model->processControl().lowered().at(child->pid()).start, startOf(child->pid()));

    if (::geteuid() != 0)
        GTEST_SKIP() << "leaving the background takes root or an RLIMIT_NICE that allows it";
    ASSERT_TRUE(testing::awaited(h.model->processControl().restorePriority({child->pid()})));
    EXPECT_EQ(::sched_getscheduler(child->pid()), SCHED_OTHER);
    EXPECT_TRUE(h.model->processControl().lowered().empty());
}

// The scheduling policy, nice value and I/O priority of a process's main thread.
struct RunningAt {
    int policy;
    int nice;
    int io;

    bool operator==(const RunningAt&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RunningAt& r) {
    return out << "policy " << r.policy << " nice " << r.nice << " io " << IOPRIO_PRIO_CLASS(r.io) << "/"
               << IOPRIO_PRIO_DATA(r.io);
}

RunningAt runningAt(pid_t pid) {
    return {::sched_getscheduler(pid), ::getpriority(PRIO_PROCESS, static_cast<id_t>(pid)),
            static_cast<int>(::syscall(SYS_ioprio_get, IOPRIO_WHO_PROCESS, pid))};
}

const int bestEffortSix = IOPRIO_PRIO_VALUE(IOPRIO_CLASS_BE, 6);

// A sleep started through nice and ionice, once it has become the sleep.
std::unique_ptr<Child> sleepAt(const std::string& nice) {
    auto child = Child::start({"nice", "-n", nice, "ionice", "-c", "2", "-n", "6", "sleep", "1000"});
    if (child && !waitUntil([&] {
            return testing::readFile("/proc/" + std::to_string(child->pid()) + "/comm") == "sleep\n";
        }))
        return nullptr;
    return child;
}

// The calling thread without CAP_SYS_NICE, as an ordinary user's program runs; back when it goes.
class WithoutSysNice {
public:
    WithoutSysNice() {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~(1u << CAP_SYS_NICE);
        m_ok = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutSysNice() {
        if (m_ok)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutSysNice(const WithoutSysNice&) = delete;
    WithoutSysNice& operator=(const WithoutSysNice&) = delete;

    bool ok() const { return m_ok; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_ok = false;
};

// A run that ends without restoring (a crash) leaves the lowered set on disk; the next start gives each
// process its own priority back, unless its pid now belongs to another process, and drops the entries.
// The wall clock steps by 90 s between the runs, as a time sync may set it: the next run works out
// every start time 90 s later.
TEST_F(LiveControl, LoweredPrioritiesOutliveACrashAndTheNextStartGivesThemBack) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "leaving the background takes root or an RLIMIT_NICE that allows it";
    h.priorityControl = std::make_shared<linux_::LinuxPriorityControl>();
    auto child = sleepAt("3");
    auto other = sleepAt("0");
    ASSERT_TRUE(child && other);
    // The set is written without waiting out the delay of other saves: a crash may come any moment.
    h.saveDelay = std::chrono::hours(1);
    start();
    RunningAt before = runningAt(child->pid());
    ASSERT_EQ(before, (RunningAt{SCHED_OTHER, 3, bestEffortSix}));
    ASSERT_EQ(testing::awaited(h.model->processControl().lowerPriority({child->pid(), other->pid()})), true);
    EXPECT_EQ(runningAt(child->pid()), (RunningAt{SCHED_IDLE, 3, IOPRIO_PRIO_VALUE(IOPRIO_CLASS_IDLE, 0)}));

    auto file = h.paths.store() / "lowered.json";
    ASSERT_TRUE(testing::spinUntil([&] { return LoweredFile::load(h.paths.store()).size() == 2; }));
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    auto stored = LoweredFile::load(h.paths.store());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.at(child->pid()), h.model->processControl().lowered().at(child->pid()));

    // The model goes without quitting, as in a crash.
    h.stop();
    ASSERT_EQ(::sched_getscheduler(child->pid()), SCHED_IDLE);
    // As far as the file knows, the other pid now belongs to another process.
    stored.at(other->pid()).startTicks += 1;
    ASSERT_FALSE(LoweredFile::save(h.paths.store(), stored));

    processes = std::make_shared<linux_::LinuxProcesses>("/proc", linux_::bootTimeMicros() + 90'000'000);
    h.snapshots = 0;
    start();
    EXPECT_NEAR(startOf(child->pid()) - stored.at(child->pid()).start, 90, 1e-3);
    EXPECT_EQ(runningAt(child->pid()), before);
    EXPECT_EQ(::sched_getscheduler(other->pid()), SCHED_IDLE) << "another incarnation is not touched";
    EXPECT_TRUE(h.model->processControl().lowered().empty());
    EXPECT_TRUE(testing::spinUntil([&] { return testing::readFile(file) == "[]"; }));
}

// Real priority changes, restored as an ordinary user's program restores them while `ordinary` holds:
// without CAP_SYS_NICE on whichever thread the model restores on.
class OrdinaryRestores : public linux_::LinuxPriorityControl {
public:
    std::atomic<bool> ordinary = false;
    // Whether the capability could be dropped each time it was to be.
    std::atomic<bool> dropped = true;

    ThreadChange restoreThread(std::int32_t tid, const ThreadPriority& to) override {
        if (!ordinary)
            return LinuxPriorityControl::restoreThread(tid, to);
        WithoutSysNice without;
        dropped = dropped && without.ok();
        return LinuxPriorityControl::restoreThread(tid, to);
    }
};

// The kernel refuses to take a process out of SCHED_IDLE for an owner without CAP_SYS_NICE when its
// RLIMIT_NICE is 0; the I/O priority still goes back, the process stays lowered, and the user is told
// once, and again on quitting.
TEST_F(LiveControl, ARefusedRestoreGivesTheIoPriorityBackAndSaysSo) {
    auto control = std::make_shared<OrdinaryRestores>();
    h.priorityControl = control;
    auto child = sleepAt("0");
    ASSERT_TRUE(child);
    rlimit none{0, 0};
    ASSERT_EQ(::prlimit(child->pid(), RLIMIT_NICE, &none, nullptr), 0);
    start();
    ASSERT_EQ(testing::awaited(h.model->processControl().lowerPriority({child->pid()})), true);
    control->ordinary = true;
    ASSERT_TRUE(testing::awaited(h.model->processControl().restorePriority({child->pid()})));
    ASSERT_TRUE(testing::awaited(h.model->processControl().restorePriority({child->pid()})));
    std::optional<std::string> quitting = h.model->processControl().restoreAll();
    control->ordinary = false;
    ASSERT_TRUE(control->dropped);
    EXPECT_EQ(runningAt(child->pid()), (RunningAt{SCHED_IDLE, 0, bestEffortSix}));
    EXPECT_TRUE(h.model->processControl().lowered().contains(child->pid()));
    EXPECT_TRUE(h.model->processControl().restoreRefused().contains(child->pid()));
    Saving::names(h.model->saving().flush());
    EXPECT_TRUE(LoweredFile::load(h.paths.store()).contains(child->pid())) << "the next start tries again";
    std::string pid = std::to_string(child->pid());
    ASSERT_EQ(h.notifications->posted.size(), 1u);
    EXPECT_EQ(
        h.notifications->posted[0].body,
        "sleep (" + pid +
            ") still runs at background priority: Linux refused to raise it again. To allow it, add the "
            "line \"* - nice 0\" to /etc/security/limits.conf and log in again.");
    ASSERT_TRUE(quitting);
    EXPECT_EQ(*quitting, "process " + pid +
                             " stays at background priority: Linux refused to raise it again. To allow it, "
                             "add the line \"* - nice 0\" to /etc/security/limits.conf and log in again.");

    if (::geteuid() != 0)
        return;
    ASSERT_TRUE(testing::awaited(h.model->processControl().restorePriority({child->pid()})));
    EXPECT_EQ(runningAt(child->pid()), (RunningAt{SCHED_OTHER, 0, bestEffortSix}));
    EXPECT_TRUE(h.model->processControl().lowered().empty());
    EXPECT_TRUE(h.model->processControl().restoreRefused().empty());
}

// Places the processes whose environment carries the app's marker in its desktop entry, as a launcher's
// systemd scope would.
class MarkedApps : public AppResolver {
public:
    MarkedApps(std::shared_ptr<const platform::Processes> processes, std::string entry, AppInfo info)
        : m_processes(std::move(processes)), m_entry(std::move(entry)), m_info(std::move(info)) {}

    std::optional<std::string> bundlePath(const ProcSample& process) override {
        auto environment = ProcessReader::environment(*m_processes, process.pid);
        bool marked = std::find(environment.begin(), environment.end(), marker()) != environment.end();
        return marked ? std::optional(m_entry) : std::nullopt;
    }
    std::optional<AppInfo> app(const std::string& bundlePath) override {
        return bundlePath == m_entry ? std::optional(m_info) : std::nullopt;
    }
    std::string marker() const { return "PELMORA_TEST_APP=" + m_info.id; }

private:
    std::shared_ptr<const platform::Processes> m_processes;
    std::string m_entry;
    AppInfo m_info;
};

// An app made of a desktop entry and the test program holding memory: its rule relaunches it, the new
// instance holds less, and force quitting its line ends it.
TEST_F(LiveControl, AnAppIsRelaunchedByItsRuleMeasuredAMinuteLaterAndForceQuit) {
    const std::string id = "org.example.Held" + std::to_string(::getpid());
    const std::string entry = (h.home.path() / ".local/share/applications" / (id + ".desktop")).string();
    auto apps = std::make_shared<MarkedApps>(processes, entry, AppInfo{id, "Held App", ""});
    h.home.write(".local/share/applications/" + id + ".desktop",
                 "[Desktop Entry]\nType=Application\nName=Held App\nExec=env " + apps->marker() + " " +
                     PELMORA_TEST_CHILD + " --hold 16\n");
    auto desktop = std::make_shared<LinuxRunningApps>(processes, ":4242");
    h.resolver = apps;
    h.desktopApps = desktop;
    // The processes of the app as they run now.
    auto running = [&] {
        std::vector<ProcessTarget> out;
        for (auto pid : processes->pids()) {
            auto environment = ProcessReader::environment(*processes, pid);
            auto status = processes->status(pid);
            if (status &&
                std::find(environment.begin(), environment.end(), apps->marker()) != environment.end())
                out.push_back({pid, status->startTime});
        }
        return out;
    };
    // The relaunched instance is no child of the test: whatever is left of the app goes with it.
    auto endLeftovers = std::shared_ptr<void>(nullptr, [&](void*) {
        for (const auto& process : running())
            ::kill(process.pid, SIGKILL);
    });

    Rule rule;
    rule.id = Uuid::random();
    rule.name = "Restart Held App";
    rule.enabled = true;
    rule.dryRun = false;
    rule.target = RuleTarget::app(id, "Held App");
    rule.memoryMB = 32;
    rule.action = RuleAction::relaunch;
    h.store().saveRules({rule});

    auto first = Child::start({PELMORA_TEST_CHILD, "--hold", "64"}, {apps->marker()}, true);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->readLine(), "ready");
    start();

    // The first tick decided; the old instance is asked to quit and checked every half second.
    ASSERT_TRUE(waitUntil([&] { return stateOf(first->pid()) == 'Z'; }));
    for (int i = 0; i < 60 && h.notifications->posted.empty(); ++i)
        ASSERT_TRUE(h.run(0.5));
    ASSERT_EQ(h.notifications->posted.size(), 1u);
    EXPECT_EQ(h.notifications->posted[0].title, "Restarted Held App");
    EXPECT_EQ(first->wait(), 128 + SIGTERM);
    EXPECT_TRUE(h.model->activityLog().entries().empty()) << "the entry waits for the measurement";

    // Opening returns before the new instance runs its program.
    std::vector<ProcessTarget> instances;
    waitUntil([&] {
        instances = running();
        return !instances.empty();
    });
    ASSERT_EQ(instances.size(), 1u);
    const RunningApp second{instances[0].pid, instances[0].start, DesktopApp{entry, id}, {instances[0]}};
    EXPECT_NE(second.pid, first->pid());
    ASSERT_TRUE(waitUntil([&] {
        auto status = processes->status(second.pid);
        return status && status->footprint >= 16 * MiB;
    }));

    ASSERT_TRUE(h.run(60));
    // The measurement comes back from a worker thread through the event loop.
    testing::spinUntil([&] { return !h.model->activityLog().entries().empty(); });
    ASSERT_EQ(h.model->activityLog().entries().size(), 1u);
    const ActivityEntry& relaunched = h.model->activityLog().entries().front();
    EXPECT_EQ(relaunched.outcome, "Relaunched");
    ASSERT_TRUE(relaunched.freed);
    EXPECT_GE(*relaunched.freed, 40 * MiB) << "64 MiB held before, 16 MiB after";
    EXPECT_LE(*relaunched.freed, relaunched.memory - 16 * MiB);

    auto lines = Line::build(h.model->processLines().snapshot().rows, Grouping::apps, 1,
                             h.model->processLines().lineContext());
    auto line =
        std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return l.bundlePath == entry; });
    ASSERT_NE(line, lines.end());
    EXPECT_EQ(line->pids, std::vector<std::int32_t>{second.pid});
    h.model->processControl().forceQuit({*line});
    EXPECT_TRUE(waitUntil([&] { return desktop->isTerminated(second); }));
}

} // namespace
} // namespace pelmora
