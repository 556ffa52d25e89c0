// The Processes section at 2,000 processes grouped by app, one group expanded and three rows selected.
// ApplyToTable applies a new sample's lines to the table's item model with its tree view attached;
// BuildLines times the floor, building those lines from the rows. Target: apply at most 1.5 times the
// floor (compare the `ratio` counter of ApplyToTable, which times both in the same run).
// TickWithSectionOpen is the main thread's CPU time per tick of a model on 2,000 scripted processes
// without (/0) and with (/1) the section shown; targets: open at most 1.5 times closed, and at most 10 ms
// more. TickWithLinesSelected is the same with every group expanded and one (/1) or 2,000 (/2000) lines
// selected; target: 2,000 at most 1.5 times one. It also reports how much resident memory the selection
// added (`rss_selected_mib`) and how much is left once it is gone (`rss_left_mib`), and in how many
// ranges the table holds the selection after the ticks (`ranges`).
// The ratios are printed at the end, from the fastest repetition of each.

#include "app/model/AppModel.h"
#include "app/model/platform/fake/VirtualClock.h"
#include "app/ui/processes/ProcessRows.h"
#include "app/ui/processes/ProcessTableModel.h"
#include "app/ui/processes/ProcessesView.h"
#include "bench/FastestRuns.h"
#include "bench/ModelServices.h"
#include "core/platform/fake/FakeAppResolver.h"
#include "core/platform/fake/FakeProcesses.h"

#include <QApplication>
#include <QEventLoop>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

using namespace pelmora;

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr int processes = 2000;
constexpr int apps = 120;

using bench::threadSeconds;

std::string appPath(int app) {
    return "/usr/share/applications/org.bench.App" + std::to_string(app) + ".desktop";
}

// Two thirds of the processes belong to apps, the rest are commands, a few of them sharing a name.
std::vector<ProcRow> rows(unsigned seed) {
    std::mt19937 random(seed);
    Date now = Date::fromUnix(1'750'000'000);
    std::vector<ProcRow> out;
    for (int i = 0; i < processes; ++i) {
        ProcRow row;
        row.sample.pid = 1000 + i;
        row.sample.ppid = 1;
        row.sample.name = i % 3 == 2 ? "tool" + std::to_string(i % 200) : "app" + std::to_string(i % apps);
        row.sample.path = "/home/me/bin/" + row.sample.name;
        row.sample.args = {row.sample.path, "--serve", "/home/me/src/project" + std::to_string(i % 40)};
        row.sample.startTime = now - 3600 - i;
        row.sample.footprint = (random() % 800 + 1) * MiB;
        row.sample.compressed = random() % 4 == 0 ? (random() % 50) * MiB : 0;
        row.cpuPercent = static_cast<double>(random() % 1000) / 10.0;
        row.unusedSince = now - static_cast<double>(random() % 7200);
        if (i % 3 != 2)
            row.appBundlePath = appPath(i % apps);
        out.push_back(std::move(row));
    }
    return out;
}

void nameApps(LineContext& context) {
    for (int app = 0; app < apps; ++app)
        context.nameApp(appPath(app), "App " + std::to_string(app));
}

const std::vector<LineComparator> largestFirst{{LineComparator::Key::memory, true}};

void BuildLines(benchmark::State& state) {
    LineContext context;
    nameApps(context);
    auto sample = rows(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(ProcessRows::lines(sample, "", Grouping::apps, 1.0, largestFirst, context));
}
BENCHMARK(BuildLines)->Unit(benchmark::kMicrosecond);

void ApplyToTable(benchmark::State& state) {
    LineContext context;
    nameApps(context);
    std::vector<std::vector<ProcRow>> samples{rows(1), rows(2)};
    ProcessTableModel model(nullptr);
    QTreeView view;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setUniformRowHeights(true);
    view.resize(1000, 700);
    view.show();
    Date date = Date::fromUnix(1'750'000'000);
    model.apply(std::make_shared<const std::vector<Line>>(
                    ProcessRows::lines(samples[0], "", Grouping::apps, 1.0, largestFirst, context)),
                date);
    view.expand(model.index(0, 0));
    for (int row : {1, 5, 9}) {
        QModelIndex index = model.index(row, 0);
        view.selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    double applySeconds = 0;
    double buildSeconds = 0;
    std::size_t turn = 0;
    for (auto _ : state) {
        date = date + 2;
        double start = threadSeconds();
        auto lines = std::make_shared<const std::vector<Line>>(
            ProcessRows::lines(samples[++turn % 2], "", Grouping::apps, 1.0, largestFirst, context));
        double built = threadSeconds();
        model.apply(std::move(lines), date);
        double applied = threadSeconds();
        buildSeconds += built - start;
        applySeconds += applied - built;
    }
    state.counters["build_us"] = buildSeconds * 1e6 / static_cast<double>(state.iterations());
    state.counters["apply_us"] = applySeconds * 1e6 / static_cast<double>(state.iterations());
    state.counters["ratio"] = buildSeconds > 0 ? applySeconds / buildSeconds : 0;
    state.counters["selected"] = static_cast<double>(view.selectionModel()->selectedRows().size());
}
BENCHMARK(ApplyToTable)->Unit(benchmark::kMicrosecond);

// A model on 2,000 scripted processes whose loop ticks each time its virtual clock passes its sleep.
class ScriptedModel {
public:
    ScriptedModel() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-bench-XXXXXX").string();
        m_home = ::mkdtemp(pattern.data()) ? pattern : std::string();
        auto resolver = std::make_shared<fake::FakeAppResolver>();
        for (const auto& row : rows(1)) {
            fake::FakeProcess p;
            p.status.ppid = 1;
            p.status.uid = ::getuid();
            p.status.name = row.sample.name;
            p.status.startTime = row.sample.startTime;
            p.status.footprint = row.sample.footprint;
            p.path = row.sample.path;
            p.args = row.sample.args;
            if (row.appBundlePath)
                resolver->bundles[row.sample.path] = *row.appBundlePath;
            m_processes->add(row.sample.pid, std::move(p));
        }
        AppModelServices services = bench::scriptedMachine(m_home, m_clock, m_processes, resolver);
        m_model = std::make_unique<AppModel>(std::move(services), false);
        QObject::connect(&m_model->processLines(), &ProcessLines::snapshotChanged, [this] { ++m_snapshots; });
        waitForTick(0);
        m_model->updateVisibility(true);
        waitForTick(1);
    }
    ~ScriptedModel() {
        m_model.reset();
        QCoreApplication::processEvents();
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

    // Memory moves a little for every process, then the loop ticks.
    void tick() {
        ++m_turn;
        for (int i = 0; i < processes; ++i)
            (*m_processes)[1000 + i].status.footprint += static_cast<std::uint64_t>((i + m_turn) % 7) * MiB;
        int before = m_snapshots;
        m_clock->advance(5);
        waitForTick(before);
    }
    AppModel& model() { return *m_model; }

private:
    void waitForTick(int before) { bench::waitForTick(m_snapshots, before, *m_clock); }

    std::string m_home;
    std::shared_ptr<fake::FakeProcesses> m_processes = std::make_shared<fake::FakeProcesses>();
    std::shared_ptr<VirtualClock> m_clock =
        std::make_shared<VirtualClock>(Date::fromUnix(static_cast<double>(std::time(nullptr))));
    std::unique_ptr<AppModel> m_model;
    int m_snapshots = 0;
    int m_turn = 0;
};

void TickWithSectionOpen(benchmark::State& state) {
    ScriptedModel scripted;
    std::unique_ptr<ProcessesView> view;
    if (state.range(0)) {
        view = std::make_unique<ProcessesView>(
            scripted.model().processLines(), scripted.model().processControl(),
            scripted.model().machineHistory(), scripted.model().ruleBook(), scripted.model().desktop(),
            scripted.model().navigation(), scripted.model().settings());
        view->resize(1400, 900);
        view->show();
        view->table()->expand(view->tableModel()->index(0, 0));
        std::set<std::string> selected;
        for (int row : {1, 5, 9})
            selected.insert(view->lines().at(static_cast<std::size_t>(row)).id);
        scripted.model().processLines().setSelectedLines(selected);
    }
    for (auto _ : state) {
        double start = threadSeconds();
        scripted.tick();
        state.SetIterationTime(threadSeconds() - start);
    }
    state.counters["rows"] = static_cast<double>(scripted.model().processLines().snapshot().rows.size());
}
BENCHMARK(TickWithSectionOpen)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

double residentMiB() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / MiB;
}

// The ids of the lines in the order the table lists them, every group expanded.
std::vector<std::string> listedIds(const std::vector<Line>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        out.push_back(line.id);
        if (line.children)
            for (const auto& id : listedIds(*line.children))
                out.push_back(id);
    }
    return out;
}

void TickWithLinesSelected(benchmark::State& state) {
    ScriptedModel scripted;
    ProcessesView view(scripted.model().processLines(), scripted.model().processControl(),
                       scripted.model().machineHistory(), scripted.model().ruleBook(),
                       scripted.model().desktop(), scripted.model().navigation(),
                       scripted.model().settings());
    view.resize(1400, 900);
    view.show();
    view.table()->expandAll();
    for (int turn = 0; turn < 3; ++turn)
        scripted.tick();
    double before = residentMiB();
    auto ids = listedIds(view.lines());
    ids.resize(std::min(ids.size(), static_cast<std::size_t>(state.range(0))));
    scripted.model().processLines().setSelectedLines({ids.begin(), ids.end()});
    for (auto _ : state) {
        double start = threadSeconds();
        scripted.tick();
        state.SetIterationTime(threadSeconds() - start);
    }
    double selected = residentMiB();
    state.counters["ranges"] = static_cast<double>(view.table()->selectionModel()->selection().size());
    scripted.model().processLines().setSelectedLines({});
    for (int turn = 0; turn < 3; ++turn)
        scripted.tick();
    state.counters["selected"] = static_cast<double>(ids.size());
    state.counters["rss_selected_mib"] = selected - before;
    state.counters["rss_left_mib"] = residentMiB() - before;
}
BENCHMARK(TickWithLinesSelected)->Arg(1)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Prints the ratios the targets are about.
class RatioReporter : public bench::FastestRuns {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        double closed = fastest("TickWithSectionOpen/0/manual_time");
        double open = fastest("TickWithSectionOpen/1/manual_time");
        if (closed > 0 && open > 0)
            std::printf(
                "section open / closed: %.2f (target: at most 1.5); open - closed: %.1f ms (target: at "
                "most 10)\n",
                open / closed, open - closed);
        double one = fastest("TickWithLinesSelected/1/manual_time");
        double many = fastest("TickWithLinesSelected/2000/manual_time");
        if (one > 0 && many > 0)
            std::printf("2,000 lines selected / one: %.2f (target: at most 1.5)\n", many / one);
    }
};

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The application outlives every benchmark and goes before the program's own exit routines run.
    QApplication app(argc, argv);
    RatioReporter reporter;
    return bench::runWith(reporter, argc, argv);
}
