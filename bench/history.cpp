#include "bench/FastestRuns.h"
#include "core/store/Json.h"
#include "core/store/Store.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace pelmora;

// A day of moments, one a minute, each with the largest holders of memory.
constexpr int moments = 1441;
constexpr int holdersPerMoment = 25;
const Date now{800'000'000};

std::vector<std::string> historyLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < moments; ++i) {
        Moment m;
        m.date = now - 60.0 * (moments - 1 - i);
        m.total = 32ull << 30;
        m.used = (20ull << 30) + static_cast<std::uint64_t>(i) * 4096;
        m.compressed = 3ull << 30;
        m.swapUsed = (1ull << 30) + static_cast<std::uint64_t>(i) * 65536;
        m.pressure = 1;
        m.cpu = 0.125 + i % 7 * 0.03;
        m.cores = 16;
        m.performance = 2.5;
        m.efficiency = 1.25;
        m.swapIns = 123456789ull + static_cast<std::uint64_t>(i) * 8192;
        for (int h = 0; h < holdersPerMoment; ++h) {
            Holder holder;
            holder.key = h % 3 ? "pid:" + std::to_string(1000 + h)
                               : "/usr/share/applications/app" + std::to_string(h) + ".desktop";
            holder.title = "Holder number " + std::to_string(h);
            if (h % 3 == 0)
                holder.bundlePath = holder.key;
            holder.memory = (800ull << 20) - static_cast<std::uint64_t>(h) * (20ull << 20) +
                            static_cast<std::uint64_t>(i);
            holder.compressed = static_cast<std::uint64_t>(h) << 20;
            holder.cpu = 3.5 * h;
            holder.started = now - 7200.0 - h;
            holder.swapIns = static_cast<std::uint64_t>(h) * 4096;
            m.holders.push_back(holder);
        }
        lines.push_back(json::compact(m.toJson()));
    }
    return lines;
}

struct Fixture {
    std::filesystem::path folder;
    std::vector<std::string> lines;

    Fixture() : lines(historyLines()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        std::ofstream out(folder / "history.jsonl", std::ios::binary);
        for (const auto& line : lines)
            out << line << '\n';
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void loadHistory(benchmark::State& state) {
    Store store(fixture().folder);
    for (auto _ : state) {
        auto loaded = store.loadHistory(now);
        if (loaded.size() != moments)
            state.SkipWithError("moments were dropped");
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(loadHistory)->Unit(benchmark::kMillisecond);

// The floor: the same lines parsed as JSON, no records built, no file read.
void parseOnly(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& line : fixture().lines)
            benchmark::DoNotOptimize(json::parse(line));
}
BENCHMARK(parseOnly)->Unit(benchmark::kMillisecond);

// Prints how much loading costs over parsing alone.
class RatioReporter : public bench::FastestRuns {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        double load = fastest("loadHistory"), parse = fastest("parseOnly");
        if (load > 0 && parse > 0)
            std::printf("loadHistory / parseOnly: %.2f (target: at most 1.5)\n", load / parse);
    }
};

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    return bench::runWith(reporter, argc, argv);
}
