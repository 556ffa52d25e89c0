// A burst of rule actions with each section of the main window shown in turn. A model on 300 scripted
// processes samples every 2 seconds, its store holding a day of history and 5,000 activity entries;
// then, over one simulated minute, 3,000 workers start (100 at each sample, each living 10 seconds) and
// a rule in Log Only logs every one of them. Burst/N shows section N (Processes, Projects, Suggestions,
// History, Stats, Rules, Activity) as the main window does and times the main thread's CPU over that
// minute: `us_per_action` is that time over the actions logged. At the end it prints each section's
// figure over Processes' (target: none above 1.5), from the fastest repetition of each. Nothing the
// sections do for an action may grow with the length of the log: --stored=N starts with N entries
// instead. --ticks=N shortens the minute to N samples.

#include "app/model/AppModel.h"
#include "app/model/platform/fake/FakeNotificationCenter.h"
#include "app/model/platform/fake/FakeSystemLog.h"
#include "app/model/platform/fake/VirtualClock.h"
#include "app/ui/shell/SectionViews.h"
#include "bench/FastestRuns.h"
#include "bench/ModelServices.h"
#include "core/platform/fake/FakeAppResolver.h"
#include "core/platform/fake/FakeProcesses.h"
#include "core/store/Json.h"

#include <QApplication>
#include <QEventLoop>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

using namespace pelmora;

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr double tickSeconds = 2;
constexpr int baseProcesses = 300;
int burstTicks = 30;
std::size_t storedEntries = ActivityLog::limit;
constexpr int workersPerTick = 100;
constexpr double workerLife = 10;

fake::FakeProcess userProcess(const std::string& name, Date started, std::uint64_t footprint) {
    fake::FakeProcess p;
    p.status.ppid = 1;
    p.status.uid = ::getuid();
    p.status.name = name;
    p.status.startTime = started;
    p.status.footprint = footprint;
    p.path = "/home/me/bin/" + name;
    p.args = {p.path, "--serve"};
    return p;
}

// The store of a user of some weeks: a day of history, an activity log of processes that have ended, and
// a rule in Log Only on the workers.
void seedStore(const Paths& paths, Date now) {
    Store store(paths.store());
    auto rules = Rule::presets();
    Rule workers;
    workers.id = Uuid::random();
    workers.name = "Large workers";
    workers.enabled = true;
    workers.dryRun = true;
    workers.target = RuleTarget::command({"burst-worker"});
    workers.memoryMB = 20;
    workers.action = RuleAction::terminate;
    rules.push_back(workers);
    store.saveRules(rules);
    for (double age = 86400 - 56; age > 0; age -= 56) {
        Moment moment;
        moment.date = now - age;
        moment.total = 32 * 1024 * MiB;
        moment.used = 12 * 1024 * MiB;
        moment.cores = 8;
        moment.cpu = 0.2;
        for (int i = 0; i < 25; ++i) {
            Holder holder;
            holder.key = "cmd:tool" + std::to_string(i);
            holder.title = "tool" + std::to_string(i);
            holder.memory = static_cast<std::uint64_t>(100 + i) * MiB;
            moment.holders.push_back(std::move(holder));
        }
        store.append(moment);
    }
    std::string log;
    for (std::size_t i = 0; i < storedEntries; ++i)
        log += json::compact(ActivityEntry(now - 86400 + static_cast<double>(i) * 86400 / storedEntries,
                                           "Large workers", "burst-worker", "Would terminate", 50 * MiB, true,
                                           "pid:" + std::to_string(900'000 + i) + ":1700000000.5")
                                 .toJson()) +
               "\n";
    std::ofstream(paths.store() / "activity.jsonl", std::ios::binary) << log;
}

// The model with one section shown, its loop ticking each time the virtual clock passes its sleep.
class BurstModel {
public:
    explicit BurstModel(AppSection section) {
        std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-bench-XXXXXX").string();
        m_home = ::mkdtemp(pattern.data()) ? pattern : std::string();
        Date now = m_clock->now();
        for (int i = 0; i < baseProcesses; ++i)
            m_processes->add(1000 + i, userProcess("tool" + std::to_string(i % 60), now - 3600 - i,
                                                   static_cast<std::uint64_t>(10 + i % 90) * MiB));
        AppModelServices services =
            bench::scriptedMachine(m_home, m_clock, m_processes, std::make_shared<fake::FakeAppResolver>());
        seedStore(services.paths, now);
        services.log = m_log;
        services.notifications = m_notifications;
        m_model = std::make_unique<AppModel>(std::move(services), false);
        QObject::connect(&m_model->processLines(), &ProcessLines::snapshotChanged, [this] { ++m_snapshots; });
        m_model->settings().setOpenInterval(static_cast<std::int64_t>(tickSeconds));
        waitForTick(0);
        m_view.reset(createSectionView(section, *m_model, nullptr));
        m_view->resize(1200, 800);
        m_view->show();
        m_model->updateVisibility(true);
        waitForTick(1);
        for (int i = 0; i < 3; ++i)
            tick();
        // A log longer than the list is counted at the first sample, on the writer.
        while (!m_model->activityLog().totals())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    ~BurstModel() {
        m_view.reset();
        m_model.reset();
        QCoreApplication::processEvents();
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

    // Workers start and end, then the loop ticks.
    void tick(int starting = 0) {
        Date next = m_clock->now() + tickSeconds;
        while (!m_workers.empty() && next - m_workers.front().second >= workerLife) {
            m_processes->remove(m_workers.front().first);
            m_workers.pop_front();
        }
        for (int i = 0; i < starting; ++i) {
            m_processes->add(m_nextPid, userProcess("burst-worker", next, 50 * MiB));
            m_workers.emplace_back(m_nextPid++, next);
        }
        int before = m_snapshots;
        m_clock->advance(tickSeconds);
        waitForTick(before);
        // The scripted desktop keeps what it was told; the real one keeps nothing.
        m_log->lines.clear();
        m_notifications->posted.clear();
    }
    // Entries put at the top of the log since the last call.
    std::size_t logged() {
        return static_cast<std::size_t>(m_model->activityLog().top() -
                                        std::exchange(m_top, m_model->activityLog().top()));
    }

private:
    void waitForTick(int before) {
        bench::waitForTick(m_snapshots, before, *m_clock);
        QCoreApplication::processEvents();
    }

    std::string m_home;
    std::shared_ptr<fake::FakeProcesses> m_processes = std::make_shared<fake::FakeProcesses>();
    std::shared_ptr<FakeSystemLog> m_log = std::make_shared<FakeSystemLog>();
    std::shared_ptr<FakeNotificationCenter> m_notifications = std::make_shared<FakeNotificationCenter>();
    std::shared_ptr<VirtualClock> m_clock =
        std::make_shared<VirtualClock>(Date::fromUnix(static_cast<double>(std::time(nullptr))));
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<QWidget> m_view;
    std::deque<std::pair<std::int32_t, Date>> m_workers;
    std::int32_t m_nextPid = 100'000;
    int m_snapshots = 0;
    std::uint64_t m_top = 0;
};

void Burst(benchmark::State& state) {
    AppSection section = allAppSections.at(static_cast<std::size_t>(state.range(0)));
    std::size_t actions = 0;
    double seconds = 0;
    for (auto _ : state) {
        BurstModel model(section);
        model.logged();
        double start = bench::threadSeconds();
        for (int i = 0; i < burstTicks; ++i)
            model.tick(workersPerTick);
        double spent = bench::threadSeconds() - start;
        state.SetIterationTime(spent);
        actions += model.logged();
        seconds += spent;
    }
    state.SetLabel(std::string(title(section)));
    state.counters["actions"] = static_cast<double>(actions) / static_cast<double>(state.iterations());
    state.counters["us_per_action"] = actions > 0 ? seconds * 1e6 / static_cast<double>(actions) : 0;
}
BENCHMARK(Burst)
    ->DenseRange(0, static_cast<int>(allAppSections.size()) - 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Prints each section's time over Processes', which the target is about.
class RatioReporter : public bench::FastestRuns {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto name = [](std::size_t index) {
            return "Burst/" + std::to_string(index) + "/iterations:1/manual_time";
        };
        double processes = fastest(name(0));
        if (processes <= 0)
            return;
        for (std::size_t i = 1; i < allAppSections.size(); ++i)
            if (double shown = fastest(name(i)); shown > 0)
                std::printf("%s / Processes: %.2f (target: at most 1.5)\n",
                            std::string(title(allAppSections[i])).c_str(), shown / processes);
    }
};

void readOptions(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument.starts_with("--ticks="))
            burstTicks = std::stoi(argument.substr(std::strlen("--ticks=")));
        else if (argument.starts_with("--stored="))
            storedEntries = std::stoul(argument.substr(std::strlen("--stored=")));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    readOptions(argc, argv);
    // The application outlives every benchmark and goes before the program's own exit routines run.
    QApplication app(argc, argv);
    RatioReporter reporter;
    return bench::runWith(reporter, argc, argv);
}
