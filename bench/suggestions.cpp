#include "core/suggestions/Advisor.h"
#include "core/text/Text.h"

#include <benchmark/benchmark.h>

#include <unordered_map>

namespace {

using namespace pelmora;

constexpr std::uint32_t me = 1000;
constexpr std::uint64_t MiB = 1024 * 1024;
constexpr int points = 144;
const Date now{800'000'000};
const Locale english{"en_US"};

ProcRow makeRow(std::int32_t pid, std::int32_t ppid, std::vector<std::string> args) {
    ProcRow row;
    row.sample.pid = pid;
    row.sample.ppid = ppid;
    row.sample.uid = pid % 17 == 0 ? 0 : me;
    row.sample.name = std::string(text::lastPathComponent(args.front()));
    row.sample.path = args.front().starts_with('/') ? args.front() : "/usr/bin/" + args.front();
    row.sample.args = std::move(args);
    row.sample.startTime = now - 2 * 86400 + pid;
    // Every fourth process is large enough for a memory track: 500 of 2,000.
    row.sample.footprint = pid % 4 == 0 ? (64 + static_cast<std::uint64_t>(pid % 97) * 9) * MiB : 12 * MiB;
    row.sample.compressed = row.sample.footprint / 3;
    row.unusedSince = now - (pid % 13) * 1200;
    return row;
}

// 2,000 processes: 30 apps with their helpers, development servers in 40 projects (some left running,
// some started twice, some busy), tools, a booted simulator and processes of other users.
World makeWorld() {
    World world;
    world.protection.uid = me;
    world.protection.selfPID = 2;
    world.frontmostBundleID = "org.app3.App3";
    std::vector<ProcRow> rows;
    std::int32_t pid = 100;
    for (int app = 0; app < 30; ++app) {
        std::string id = "org.app" + std::to_string(app) + ".App" + std::to_string(app);
        std::int32_t main = pid;
        for (int helper = 0; helper < 20; ++helper) {
            auto row =
                makeRow(pid++, helper == 0 ? 1 : main,
                        {"/opt/app" + std::to_string(app) + "/app", "--type=renderer", "--lang=en-US"});
            row.bundleID = id;
            row.appBundlePath = "/usr/share/applications/" + id + ".desktop";
            rows.push_back(std::move(row));
        }
    }
    auto sim =
        makeRow(pid++, 1,
                {"launchd_sim", "/home/me/Library/Developer/CoreSimulator/Devices/"
                                "5A3B1C2D-4E5F-4A6B-8C7D-9E0F1A2B3C4D/data/var/run/launchd_bootstrap.plist"});
    std::int32_t simPID = sim.sample.pid;
    rows.push_back(std::move(sim));
    for (int child = 0; child < 12; ++child)
        rows.push_back(makeRow(pid++, simPID, {"/sim/daemon" + std::to_string(child)}));

    const std::vector<std::vector<std::string>> commands{
        {"node", "/home/me/src/site/node_modules/vite/bin/vite.js", "--port", "5173"},
        {"node", "/home/me/src/app/node_modules/.bin/next", "dev"},
        {"/home/me/src/api/.venv/bin/python3", "/home/me/src/api/.venv/bin/gunicorn", "-w", "4", "app:app"},
        {"ruby", "bin/rails", "server"},
        {"/usr/bin/python3", "-m", "http.server", "8000"},
        {"/home/me/go/bin/gopls", "-mode=stdio"},
        {"/bin/zsh", "-l"},
        {"/usr/libexec/gvfsd-fuse", "/run/user/1000/gvfs", "-f"},
        {"/usr/lib/jvm/java-17/bin/java", "-Xmx2g", "-jar", "/home/me/tools/gradle-daemon.jar"},
        {"node", "/home/me/.local/bin/codex"},
    };
    while (rows.size() < 2000) {
        const auto& args = commands[rows.size() % commands.size()];
        // Every seventh lost its terminal.
        auto row = makeRow(pid, pid % 7 == 0 ? 1 : pid - 1, args);
        row.project = "/home/me/src/project" + std::to_string(pid % 40);
        rows.push_back(std::move(row));
        ++pid;
    }
    world.rows = std::move(rows);
    return world;
}

// What the kernel would answer: every fifth process listens.
std::unordered_map<std::int32_t, std::vector<int>> makePorts(const World& world) {
    std::unordered_map<std::int32_t, std::vector<int>> ports;
    for (const auto& row : world.rows)
        if (row.sample.pid % 5 == 0)
            ports[row.sample.pid] = {3000 + row.sample.pid % 40, 9000 + row.sample.pid % 3};
    return ports;
}

// Five minutes of change: every fortieth process grows (50 of the tracked ones), every fiftieth keeps a
// core busy.
void sample(std::vector<ProcRow>& rows) {
    for (auto& row : rows) {
        if (row.sample.pid % 40 == 0)
            row.sample.footprint += 5 * MiB;
        row.sample.perfTimeNanos += row.sample.pid % 50 == 0 ? 300'000'000'000 : 1'000'000'000;
    }
}

// An advisor fed twelve hours of samples: 500 memory tracks of 144 points and 13 CPU dates.
Advisor makeAdvisor(World& world) {
    Advisor advisor;
    std::vector<ProcRow> rows = world.rows;
    for (int i = 0; i < points; ++i) {
        sample(rows);
        advisor.record(rows, now - 300.0 * (points - 1 - i));
    }
    world.rows = std::move(rows);
    return advisor;
}

void suggestions(benchmark::State& state) {
    auto world = makeWorld();
    auto advisor = makeAdvisor(world);
    auto table = makePorts(world);
    SystemMemory memory;
    memory.total = 32ull << 30;
    memory.swapUsed = 1ull << 30;
    Advisor::PortsLookup ports = [&](std::int32_t pid) {
        auto it = table.find(pid);
        return it == table.end() ? std::vector<int>{} : it->second;
    };
    Advisor::SimulatorNameLookup name = [](const std::string&) {
        return std::optional<std::string>("iPhone");
    };
    std::size_t found = 0;
    for (auto _ : state) {
        auto result = advisor.suggestions(world, memory, now, ports, english, {}, name);
        found = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["rows"] = static_cast<double>(world.rows.size());
    state.counters["tracks"] = static_cast<double>(advisor.tracks().size());
    state.counters["suggestions"] = static_cast<double>(found);
}
BENCHMARK(suggestions)->Unit(benchmark::kMicrosecond);

// A tick between two points: the usual case while a window is open.
void recordBetweenPoints(benchmark::State& state) {
    auto world = makeWorld();
    auto advisor = makeAdvisor(world);
    for (auto _ : state)
        advisor.record(world.rows, now + 10);
}
BENCHMARK(recordBetweenPoints)->Unit(benchmark::kMicrosecond);

// A tick that adds a point to every track, and so works out growth of each, once per five minutes.
void recordNewPoints(benchmark::State& state) {
    auto world = makeWorld();
    auto advisor = makeAdvisor(world);
    Date date = now;
    std::vector<ProcRow> rows = world.rows;
    for (auto _ : state) {
        sample(rows);
        date += 300;
        advisor.record(rows, date);
    }
}
BENCHMARK(recordNewPoints)->Unit(benchmark::kMillisecond);

} // namespace
