#pragma once

#include "app/demo/Demo.h"
#include "app/demo/DemoServices.h"
#include "app/desktop/AutostartLoginItem.h"
#include "app/desktop/PidfdReaper.h"
#include "app/model/AppModel.h"
#include "app/model/platform/fake/FakeAppActivations.h"
#include "app/model/platform/fake/FakeFileManager.h"
#include "app/model/platform/fake/FakeNotificationCenter.h"
#include "app/model/platform/fake/FakePressureEvents.h"
#include "app/model/platform/fake/FakeRunningApps.h"
#include "app/model/platform/fake/FakeSystemLog.h"
#include "app/model/platform/fake/VirtualClock.h"
#include "core/platform/fake/FakeAppResolver.h"
#include "core/platform/fake/FakeDesktopSession.h"
#include "core/platform/fake/FakePriorityControl.h"
#include "core/platform/fake/FakeProcessSignals.h"
#include "core/platform/fake/FakeProcesses.h"
#include "core/platform/linux/LinuxCommands.h"
#include "support/EventLoop.h"
#include "support/TempDir.h"

#include <QThreadPool>

#include <cmath>
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>

namespace pelmora::testing {

// A model on a temporary home and a virtual clock that starts at the real time, with scripted desktop
// services; the test picks the processes and the machine. Time moves only when the test moves it: through
// tickAfter() and run(), which let what the model hands off the main thread come back between its
// steps.
class ModelHarness {
public:
    TempDir home;
    Paths paths = Paths::forHome(home.path());
    std::shared_ptr<VirtualClock> clock =
        std::make_shared<VirtualClock>(Date::fromUnix(static_cast<double>(std::time(nullptr))), 10'000);
    // Where a service has two members, the model uses the second: the scripted one of the first unless
    // the test puts a real one there.
    std::shared_ptr<fake::FakeAppResolver> apps = std::make_shared<fake::FakeAppResolver>();
    std::shared_ptr<AppResolver> resolver = apps;
    std::shared_ptr<fake::FakePriorityControl> priority = std::make_shared<fake::FakePriorityControl>();
    std::shared_ptr<PriorityControl> priorityControl = priority;
    // Delivered to a scripted process table once the test gives it one.
    std::shared_ptr<fake::FakeProcessSignals> fakeSignals = std::make_shared<fake::FakeProcessSignals>();
    std::shared_ptr<platform::ProcessSignals> processSignals = fakeSignals;
    // What the desktop session stands on: nothing unless the test says.
    std::shared_ptr<fake::FakeDesktopSession> session = std::make_shared<fake::FakeDesktopSession>();
    std::shared_ptr<FakeRunningApps> runningApps = std::make_shared<FakeRunningApps>();
    std::shared_ptr<RunningApps> desktopApps = runningApps;
    std::shared_ptr<FakeAppActivations> activations = std::make_shared<FakeAppActivations>(clock);
    // A real source of the app in front in place of the scripted one, where the test gives one.
    std::shared_ptr<AppActivations> source;
    std::shared_ptr<FakeNotificationCenter> notifications = std::make_shared<FakeNotificationCenter>();
    std::shared_ptr<FakeFileManager> fileManager = std::make_shared<FakeFileManager>();
    // The real entry, in the temporary home.
    std::shared_ptr<AutostartLoginItem> loginItem =
        std::make_shared<AutostartLoginItem>(paths.autostart(), "/usr/bin/pelmora");
    std::shared_ptr<FakePressureEvents> pressure = std::make_shared<FakePressureEvents>();
    std::shared_ptr<FakeSystemLog> log = std::make_shared<FakeSystemLog>();
    // Real tools (git, the scripted docker at docker()) and real children, collected as they end.
    std::shared_ptr<const platform::Commands> commands = std::make_shared<linux_::LinuxCommands>();
    std::shared_ptr<Reaper> reaper = std::make_shared<PidfdReaper>();
    // What the service manager is said to run, and how often it was asked.
    std::set<std::int32_t> launchd;
    int launchdReads = 0;
    std::function<std::set<std::int32_t>(const std::vector<ProcRow>&)> launchdReader =
        [this](const std::vector<ProcRow>&) {
            ++launchdReads;
            return launchd;
        };

    // How long the model's writes may wait, and how long a flush waits for them: long, so that a busy
    // machine writes everything in time unless the test says otherwise.
    std::chrono::milliseconds saveDelay = std::chrono::seconds(1);
    std::chrono::milliseconds writeLimit = std::chrono::seconds(60);
    std::unique_ptr<AppModel> model;
    // Snapshots the model took so far.
    int snapshots = 0;

    ~ModelHarness() { stop(); }

    // The store as the model left it, with the changes it has still to write written.
    Store store() const {
        if (model)
            Saving::names(model->saving().flush());
        return Store(paths.store());
    }
    // Has everything the model asked to write so far written, what its start asked for among it (damaged
    // files kept aside, without waiting out the delay): a test that counts writes counts from there, so
    // that none of its own joins the start's on a writer that is slow to wake.
    void settleWrites() const {
        if (model)
            Saving::names(model->saving().flush());
    }
    // The only place the model looks for docker: never the machine's own.
    std::filesystem::path docker() const { return home / ".docker/bin/docker"; }
    // The settings as a fresh reader of the file sees them.
    Defaults storedDefaults() const {
        if (model)
            Saving::names(model->saving().flush());
        return Defaults(paths.defaultsFile());
    }

    // Builds the model; its first tick is then under way (none in demo mode, whose services are built over
    // these as the application builds them).
    void start(std::shared_ptr<const platform::Processes> processes,
               std::shared_ptr<const platform::Machine> machine, bool demo = false) {
        auto given = services(std::move(processes), std::move(machine));
        model = std::make_unique<AppModel>(demo ? Demo::services(std::move(given)) : std::move(given), demo);
        QObject::connect(&model->processLines(), &ProcessLines::snapshotChanged, [this] { ++snapshots; });
    }

    // What the model is built on, for a test that builds it through the application.
    AppModelServices services(std::shared_ptr<const platform::Processes> processes,
                              std::shared_ptr<const platform::Machine> machine) {
        AppModelServices services;
        services.paths = paths;
        services.defaults = std::make_shared<Defaults>(paths.defaultsFile(), std::vector<std::string>{},
                                                       std::chrono::seconds(1), writeLimit);
        services.clock = clock;
        services.processes = std::move(processes);
        services.machine = std::move(machine);
        services.apps = resolver;
        services.priority = priorityControl;
        services.processSignals = processSignals;
        services.session = session;
        services.activations = source ? source : std::shared_ptr<AppActivations>(activations);
        services.runningApps = desktopApps;
        services.notifications = notifications;
        services.fileManager = fileManager;
        services.loginItem = loginItem;
        services.pressure = pressure;
        services.log = log;
        services.launchdPIDs = [this](const std::vector<ProcRow>& rows) { return launchdReader(rows); };
        services.commands = commands;
        services.reaper = reaper;
        services.docker = {docker().string()};
        services.saveDelay = saveDelay;
        services.writeLimit = writeLimit;
        return services;
    }

    // Work the model left on the thread pool calls back into this harness: it ends before the harness.
    void stop() {
        model.reset();
        QThreadPool::globalInstance()->waitForDone(10'000);
        drainEvents();
    }

    // The loop sleeps between ticks; the wait for the service manager sleeps without a tolerance.
    bool loopAsleep() {
        for (const auto& sleep : clock->sleeping())
            if (sleep.tolerance > 0)
                return true;
        return false;
    }
    // The sleep the loop took after its last tick, in seconds, and its tolerance.
    std::optional<VirtualClock::Sleep> loopSleep() {
        for (const auto& sleep : clock->sleeping())
            if (sleep.tolerance > 0)
                return VirtualClock::Sleep{sleep.deadline - clock->continuous(), sleep.tolerance};
        return std::nullopt;
    }

    // The results of the model's work off the main thread have all come (AppModel::pendingWork); a model
    // the test built through the application is not watched.
    bool noWorkPending() const { return !model || model->processControl().pendingWork() == 0; }
    bool workDone() {
        return spinUntil([&] { return noWorkPending(); });
    }
    // Waits until `count` snapshots were taken, the loop sleeps again and the work handed off the main
    // thread meanwhile came back.
    bool settle(int count) {
        return spinUntil([&] { return snapshots >= count && loopAsleep() && noWorkPending(); });
    }
    // Moves time on by `seconds` from one of the model's sleeps to the next, each time letting the tick
    // that woke finish and the work handed off the main thread come back first.
    bool run(double seconds) {
        const double end = clock->continuous() + seconds;
        for (;;) {
            if (!spinUntil([&] { return loopAsleep() && noWorkPending(); }))
                return false;
            auto sleeps = clock->sleeping();
            if (sleeps.empty() || sleeps.front().deadline > end)
                break;
            clock->advance(sleeps.front().deadline - clock->continuous());
        }
        clock->advance(end - clock->continuous());
        return spinUntil([&] { return loopAsleep() && noWorkPending(); });
    }
    // Moves time on; true when that ended the loop's sleep and its tick finished. Time moving on past
    // the end of the sleep races the sample's reading of the clock: move by at most the loop's sleep.
    bool tickAfter(double seconds) {
        int before = snapshots;
        clock->advance(seconds);
        return settle(before + 1);
    }
};

namespace detail {

template <class T>
QCoro::Task<> keep(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> into) {
    *into = co_await std::move(task);
}

inline QCoro::Task<> keep(QCoro::Task<> task, std::shared_ptr<std::optional<bool>> into) {
    co_await std::move(task);
    *into = true;
}

} // namespace detail

// What the model's task gives once it has given it, the event loop running meanwhile; none when it did
// not within a minute. A task that gives nothing gives true.
template <class T>
std::optional<T> awaited(QCoro::Task<T> task) {
    auto into = std::make_shared<std::optional<T>>();
    detail::keep(std::move(task), into);
    spinUntil([&] { return into->has_value(); });
    return *into;
}

inline std::optional<bool> awaited(QCoro::Task<> task) {
    auto into = std::make_shared<std::optional<bool>>();
    detail::keep(std::move(task), into);
    spinUntil([&] { return into->has_value(); });
    return *into;
}

// A rule switched on, "Quit" and the app's name, that quits the app with that desktop file id once it has
// been unused for that many minutes.
inline Rule quitWhenUnused(const std::string& bundleID, const std::string& name, std::int64_t minutes) {
    Rule quit;
    quit.id = Uuid::random();
    quit.name = "Quit " + name;
    quit.enabled = true;
    quit.dryRun = false;
    quit.target = RuleTarget::app(bundleID, name);
    quit.unusedMinutes = minutes;
    quit.action = RuleAction::quit;
    return quit;
}

// A process of the user's, a child of init, started at `started`; its program is /home/me/bin/<name> unless
// `path` says otherwise.
inline void addUserProcess(fake::FakeProcesses& processes, Date started, std::int32_t pid, std::string name,
                           std::uint64_t footprint, std::string path = "") {
    fake::FakeProcess p;
    p.status.ppid = 1;
    p.status.uid = ::getuid();
    p.status.startTime = started;
    p.status.footprint = footprint;
    p.path = path.empty() ? "/home/me/bin/" + name : path;
    p.status.name = std::move(name);
    p.args = {p.path};
    processes.add(pid, std::move(p));
}

} // namespace pelmora::testing
