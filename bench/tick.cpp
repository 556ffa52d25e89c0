// One whole tick of the model on this machine's real /proc and /sys (the sample and every step after
// it), every 5 seconds of a virtual clock as while a window is open, against a floor that reads
// /proc/PID/stat of every process once. Both are CPU time of the whole program, per 100 processes. Target:
// ratio at most 3.

#include "app/model/AppModel.h"
#include "app/model/platform/fake/VirtualClock.h"
#include "bench/ModelServices.h"
#include "core/io/Files.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

using namespace pelmora;

double processCPUSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A model in a fresh home whose loop ticks each time the virtual clock passes its sleep.
class TickingModel {
public:
    TickingModel() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-bench-XXXXXX").string();
        m_home = ::mkdtemp(pattern.data()) ? pattern : std::string();
        AppModelServices services = bench::realMachine(m_home, m_clock);
        m_model = std::make_unique<AppModel>(std::move(services), false);
        QObject::connect(&m_model->processLines(), &ProcessLines::snapshotChanged, [this] { ++m_snapshots; });
        waitForTick(0);
        // A window is open: the loop ticks every 5 seconds.
        m_model->updateVisibility(true);
        waitForTick(1);
    }
    ~TickingModel() {
        m_model.reset();
        QCoreApplication::processEvents();
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

    // Ends the loop's sleep and waits until the tick is done and the loop sleeps again.
    void tick() {
        int before = m_snapshots;
        m_clock->advance(5);
        waitForTick(before);
    }
    const AppModel& model() const { return *m_model; }

private:
    void waitForTick(int before) { bench::waitForTick(m_snapshots, before, *m_clock); }

    std::string m_home;
    std::shared_ptr<VirtualClock> m_clock =
        std::make_shared<VirtualClock>(Date::fromUnix(static_cast<double>(std::time(nullptr))));
    std::unique_ptr<AppModel> m_model;
    int m_snapshots = 0;
};

void TickAgainstStatFloor(benchmark::State& state) {
    int argc = 1;
    char name[] = "bench_tick";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TickingModel ticking;
    double tickSeconds = 0;
    double floorSeconds = 0;
    std::size_t processed = 0;
    for (auto _ : state) {
        double start = processCPUSeconds();
        ticking.tick();
        double middle = processCPUSeconds();
        const auto& rows = ticking.model().processLines().snapshot().rows;
        for (const auto& row : rows)
            benchmark::DoNotOptimize(io::readFile("/proc/" + std::to_string(row.id()) + "/stat"));
        double end = processCPUSeconds();
        tickSeconds += middle - start;
        floorSeconds += end - middle;
        processed += rows.size();
        state.SetIterationTime(middle - start);
    }
    auto per100 = [&](double seconds) {
        return processed ? seconds * 1e6 * 100 / static_cast<double>(processed) : 0;
    };
    state.counters["processes"] = static_cast<double>(processed) / static_cast<double>(state.iterations());
    state.counters["tick_us_per_100"] = per100(tickSeconds);
    state.counters["floor_us_per_100"] = per100(floorSeconds);
    state.counters["ratio"] = floorSeconds > 0 ? tickSeconds / floorSeconds : 0;
}
BENCHMARK(TickAgainstStatFloor)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
