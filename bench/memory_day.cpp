// A simulated day of the model with the Processes section shown, on the scripted backend and a virtual
// clock that ticks every 2 seconds, run in minutes: waves from 300 up to 3,000 processes and back every
// 6 minutes, 20 new short-lived processes a second (some in folders of their own), exec chains that keep
// their pid, five growers, a project's server with a port, two Log Only rules that match churned names,
// suggestions and history recorded as usual. The store starts as a user's of some weeks has it: a day
// of history and a full activity log.
//
// It reports the heap in use (mallinfo2) and the resident anonymous memory (RssAnon) at 300 processes,
// each time the last wave has gone, and at 3,000 processes at the top of that wave, before the first
// wave and after hours 1, 6, 12 and 24, and which of the model's stores are full by then. It ends with
//   heap_growth_after_first_hour_mib: heap in use at 300 processes, hour 24 minus hour 1, less what the
//     model's bounded stores added meanwhile (target: at most 1);
//   rss_back_at_300_mib: resident anonymous memory at 300 processes after the last wave minus before the
//     first (target: at most 2).
// Sanitizer builds replace malloc: measure a Release build. --hours=H simulates H hours of waves
// (default 24) after --warmup_minutes=M at 300 processes (default 15).

#include "app/model/AppModel.h"
#include "app/model/platform/fake/FakeNotificationCenter.h"
#include "app/model/platform/fake/FakeSystemLog.h"
#include "app/model/platform/fake/VirtualClock.h"
#include "app/ui/processes/ProcessesView.h"
#include "bench/FastestRuns.h"
#include "bench/ModelServices.h"
#include "core/platform/fake/FakeAppResolver.h"
#include "core/platform/fake/FakeProcesses.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <random>
#include <string>
#include <unistd.h>
#include <unordered_set>

namespace {

using namespace pelmora;

constexpr double MiB = 1024.0 * 1024.0;
constexpr std::uint64_t MB = 1024 * 1024;
constexpr double tickSeconds = 2;

struct Options {
    double hours = 24;
    double warmupMinutes = 15;
};
Options options;

// The wave cycle, in seconds: up from the base to the top, a stay there, back down, a rest at the base.
constexpr double cycleSeconds = 360;
constexpr double rampUpEnd = 60;
constexpr double topEnd = 180;
constexpr double rampDownEnd = 240;
constexpr int waveSize = 2700;
// With the short-lived ones alive at a sample, about 300 in all.
constexpr int appCount = 12;
constexpr int appProcesses = 8;
constexpr int daemonCount = 150;
constexpr int busyDaemons = 10;
constexpr int growerCount = 5;
constexpr double growerLife = 6 * 3600;
constexpr int shortPerSecond = 20;
constexpr double chainInterval = 10;
constexpr std::int32_t pidMax = 4'194'304;

struct Memory {
    double heapMiB = 0;
    // Freed memory the allocator keeps.
    double freeMiB = 0;
    double rssAnonMiB = 0;
};

Memory memoryNow() {
    Memory out;
    struct mallinfo2 info = ::mallinfo2();
    out.heapMiB = static_cast<double>(info.uordblks + info.hblkhd) / MiB;
    out.freeMiB = static_cast<double>(info.fordblks) / MiB;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("RssAnon:"))
            out.rssAnonMiB = std::strtod(line.c_str() + std::strlen("RssAnon:"), nullptr) / 1024;
    return out;
}

// Bytes a string holds outside itself.
std::size_t heapOf(const std::string& text) {
    return text.capacity() > 15 ? text.capacity() + 1 : 0;
}
std::size_t heapOf(const std::optional<std::string>& text) {
    return text ? heapOf(*text) : 0;
}

// What the model's bounded stores hold, and how full they are.
struct Stores {
    double bytes = 0;
    std::size_t activity = 0;
    std::size_t moments = 0;
    double momentsHours = 0;
    std::size_t loadPoints = 0;
    double loadMinutes = 0;
    std::size_t series = 0;
    std::size_t fullSeries = 0;
};

Stores storesOf(const AppModel& model) {
    Stores out;
    std::size_t bytes = model.activityLog().entries().capacity() * sizeof(ActivityEntry);
    for (const auto& entry : model.activityLog().entries())
        bytes +=
            heapOf(entry.ruleName) + heapOf(entry.subject) + heapOf(entry.outcome) + heapOf(entry.subjectKey);
    out.activity = model.activityLog().entries().size();

    const auto& moments = model.machineHistory().moments();
    bytes += moments.capacity() * sizeof(Moment);
    for (const auto& moment : moments) {
        bytes += moment.holders.capacity() * sizeof(Holder);
        for (const auto& holder : moment.holders)
            bytes += heapOf(holder.key) + heapOf(holder.title) + heapOf(holder.bundlePath);
    }
    out.moments = moments.size();
    out.momentsHours = moments.empty() ? 0 : (moments.back().date - moments.front().date) / 3600;

    const auto& load = model.processLines().loadHistory();
    bytes += load.capacity() * sizeof(LoadPoint);
    out.loadPoints = load.size();
    out.loadMinutes = load.empty() ? 0 : (load.back().date - load.front().date) / 60;

    // A map node holds the pair and four words.
    for (const auto& [pid, points] : model.processLines().history()) {
        bytes += sizeof(std::pair<const std::int32_t, Histories::PointSeries>) + 32;
        bytes += points.capacity() * sizeof(HistoryPoint);
        out.fullSeries += points.size() == Histories::seriesLength;
    }
    out.series = model.processLines().history().size();
    out.bytes = static_cast<double>(bytes);
    return out;
}

struct Reading {
    double hour = 0;
    std::size_t processes = 0;
    Memory memory;
    Stores stores;
};

// The program's readings, printed once every benchmark ran.
struct Results {
    std::optional<Reading> beforeWaves;
    std::vector<Reading> atBase;
    std::vector<Reading> atTop;
    std::uint64_t started = 0;
    std::size_t waves = 0;
};
Results results;

std::string appPath(int app) {
    return "/usr/share/applications/org.bench.App" + std::to_string(app) + ".desktop";
}

// The machine's processes: a desktop's base, the waves, the short-lived ones, the exec chains and the
// growers, moved on one tick at a time.
class ChurnWorld {
public:
    ChurnWorld(fake::FakeProcesses& table, fake::FakeAppResolver& apps, std::string home, Date now)
        : m_table(table), m_home(std::move(home)) {
        std::filesystem::create_directories(m_home + "/src/shop/.git");
        for (int project = 0; project < 8; ++project)
            std::filesystem::create_directories(m_home + "/src/project" + std::to_string(project) + "/.git");
        for (int app = 0; app < appCount; ++app) {
            std::string name = "app" + std::to_string(app);
            std::string path = "/opt/" + name + "/" + name;
            apps.bundles[path] = appPath(app);
            apps.apps[appPath(app)] =
                AppInfo{"org.bench.App" + std::to_string(app), "App " + std::to_string(app), ""};
            std::int32_t main = 0;
            for (int i = 0; i < appProcesses; ++i) {
                auto pid = spawn(now - 7200 - i, main ? main : 1, name, path, {path, "--type=renderer"},
                                 std::nullopt, randomSize(20, 600));
                main = main ? main : pid;
            }
        }
        static const char* daemons[] = {"pipewire",   "wireplumber",  "dbus-daemon",  "bash",
                                        "ssh-agent",  "gvfsd",        "gvfsd-fuse",   "at-spi2-regi",
                                        "xdg-portal", "evolution-ca", "tracker-mine", "gsd-power",
                                        "gsd-color",  "ibus-daemon",  "zsh"};
        for (int i = 0; i < daemonCount; ++i) {
            std::string name = daemons[i % std::size(daemons)];
            std::string path = "/usr/bin/" + name;
            auto pid = spawn(now - 7200 - i, 1, name, path, {path}, m_home, randomSize(1, 60));
            if (i < busyDaemons)
                m_busy.push_back(pid);
        }
        m_supervisor = spawn(now - 7200, 1, "supervisord", "/usr/bin/supervisord", {"supervisord"},
                             m_home + "/src/project0", 30 * MB);
        // A project's development server whose terminal has gone.
        auto server = spawn(now - 5400, 1, "node", "/usr/bin/node", {"node", "server.js"},
                            m_home + "/src/shop", 250 * MB);
        m_table[server].ports = {3000};
        for (int i = 0; i < growerCount; ++i)
            m_growers.push_back(startGrower(now - static_cast<double>(i) * growerLife / growerCount, i));
    }

    std::size_t count() const { return m_alive.size(); }
    std::uint64_t started() const { return m_started; }

    // Moves the world on to a sample at `now`; `intoCycle` is how far the wave cycle has come, none before
    // the waves begin.
    void step(Date now, std::optional<double> intoCycle) {
        endShortLived(now);
        advanceChains(now);
        for (auto pid : m_busy)
            run(pid, 0.3);
        for (auto& grower : m_growers) {
            if (now - m_table[grower.pid].status.startTime >= growerLife) {
                end(grower.pid);
                grower = startGrower(now, grower.index);
            }
            m_table[grower.pid].status.footprint += 64 * 1024;
            run(grower.pid, 0.05);
        }
        startShortLived(now);
        if (now - m_lastChain >= chainInterval) {
            m_lastChain = now;
            m_chains.push_back(
                Chain{spawn(now - 1, m_supervisor, "sh", "/bin/sh", {"/bin/sh", "-c", "npm run build"},
                            m_home + "/src/project1", 4 * MB),
                      0});
        }
        if (intoCycle)
            moveWave(now, *intoCycle);
    }

private:
    struct Grower {
        std::int32_t pid = 0;
        int index = 0;
    };
    struct Chain {
        std::int32_t pid = 0;
        std::size_t stage = 0;
    };

    std::uint64_t randomSize(int leastMB, int mostMB) {
        return std::uniform_int_distribution<std::uint64_t>(static_cast<std::uint64_t>(leastMB),
                                                            static_cast<std::uint64_t>(mostMB))(m_random) *
               MB;
    }

    std::int32_t nextPid() {
        do {
            m_next = m_next >= pidMax ? 300 : m_next + 1;
        } while (m_alive.contains(m_next));
        return m_next;
    }

    std::int32_t spawn(Date started, std::int32_t ppid, std::string name, std::string path,
                       std::vector<std::string> args, std::optional<std::string> cwd,
                       std::uint64_t footprint) {
        fake::FakeProcess p;
        p.status.ppid = ppid;
        p.status.uid = ::getuid();
        p.status.startTime = started;
        p.status.footprint = footprint;
        p.status.image = std::hash<std::string>{}(path);
        p.status.name = std::move(name);
        p.runTime = 0;
        p.path = std::move(path);
        p.args = std::move(args);
        p.cwd = std::move(cwd);
        auto pid = nextPid();
        m_table.add(pid, std::move(p));
        m_alive.insert(pid);
        ++m_started;
        return pid;
    }

    void end(std::int32_t pid) {
        m_table.remove(pid);
        m_alive.erase(pid);
    }

    // The process ran for that share of a core since the previous sample.
    void run(std::int32_t pid, double share) {
        auto& process = m_table[pid];
        auto nanos = static_cast<std::uint64_t>(share * tickSeconds * 1e9);
        process.runTime = process.runTime.value_or(0) + nanos;
        process.status.cpuTicks += nanos / 10'000'000;
    }

    Grower startGrower(Date started, int index) {
        std::string name = "leaky" + std::to_string(index);
        std::string path = m_home + "/bin/" + name;
        return Grower{spawn(started, 1, name, path, {path, "--watch"},
                            m_home + "/src/project" + std::to_string(index), 100 * MB),
                      index};
    }

    void startShortLived(Date now) {
        static const char* names[] = {"cc1plus", "ld",   "git",        "node",  "sh",  "python3", "rustc",
                                      "clang",   "make", "esbuild",    "grep",  "sed", "cargo",   "as",
                                      "cat",     "npm",  "pkg-config", "ninja", "gcc", "collect2"};
        std::uniform_real_distribution<double> unit(0, 1);
        for (int i = 0; i < shortPerSecond * static_cast<int>(tickSeconds); ++i) {
            Date started = now - unit(m_random) * tickSeconds;
            Date ends = started + 0.5 + unit(m_random) * 5.5;
            // Born and gone between two samples: the sampler never sees it.
            if (!(now < ends))
                continue;
            std::string name = names[m_random() % std::size(names)];
            // Every tenth runs in a folder of its own, as build tools' temporary folders go.
            std::string cwd = m_random() % 10 == 0 ? m_home + "/.cache/build/tmp-" + std::to_string(m_started)
                                                   : m_home + "/src/project" + std::to_string(m_random() % 8);
            std::string path = "/usr/bin/" + name;
            auto pid =
                spawn(started, m_supervisor, name, path, {path, "-o", "out" + std::to_string(m_started)},
                      std::move(cwd), randomSize(2, 400));
            run(pid, 0.5);
            m_shortLived.push_back({ends, pid});
        }
    }

    void endShortLived(Date now) {
        std::erase_if(m_shortLived, [&](const std::pair<Date, std::int32_t>& entry) {
            if (now < entry.first) {
                run(entry.second, 0.8);
                return false;
            }
            end(entry.second);
            return true;
        });
    }

    // Each chain's process calls exec once a tick, keeping its pid and start time, then ends.
    void advanceChains(Date) {
        static const char* stages[] = {"env", "node", "esbuild"};
        std::erase_if(m_chains, [&](Chain& chain) {
            if (chain.stage == std::size(stages)) {
                end(chain.pid);
                return true;
            }
            auto& process = m_table[chain.pid];
            std::string name = stages[chain.stage++];
            process.path = "/usr/bin/" + name;
            process.status.name = name;
            process.status.image = std::hash<std::string>{}(process.path);
            process.args = {process.path, "--bundle", "src/index.ts"};
            process.status.footprint += 40 * MB;
            run(chain.pid, 0.9);
            return false;
        });
    }

    void moveWave(Date now, double intoCycle) {
        std::size_t wanted = 0;
        if (intoCycle < rampUpEnd)
            wanted = static_cast<std::size_t>(waveSize * (intoCycle + tickSeconds) / rampUpEnd);
        else if (intoCycle < topEnd)
            wanted = waveSize;
        else if (intoCycle < rampDownEnd)
            wanted = static_cast<std::size_t>(waveSize * (rampDownEnd - intoCycle - tickSeconds) /
                                              (rampDownEnd - topEnd));
        wanted = std::min<std::size_t>(wanted, waveSize);
        while (m_wave.size() < wanted) {
            std::string path = m_home + "/bin/queue-worker";
            // One in ten is large enough for the second rule.
            std::uint64_t footprint = m_random() % 10 == 0 ? randomSize(60, 120) : randomSize(3, 40);
            m_wave.push_back(spawn(now - 1, m_supervisor, "queue-worker", path,
                                   {path, "--shard", std::to_string(m_wave.size())}, m_home + "/src/project0",
                                   footprint));
        }
        while (m_wave.size() > wanted) {
            end(m_wave.back());
            m_wave.pop_back();
        }
    }

    fake::FakeProcesses& m_table;
    std::string m_home;
    std::mt19937 m_random{48};
    std::int32_t m_next = 1000;
    std::unordered_set<std::int32_t> m_alive;
    std::uint64_t m_started = 0;
    std::int32_t m_supervisor = 0;
    std::vector<std::int32_t> m_busy;
    std::vector<Grower> m_growers;
    std::vector<std::pair<Date, std::int32_t>> m_shortLived;
    std::vector<Chain> m_chains;
    Date m_lastChain = Date::distantPast();
    std::vector<std::int32_t> m_wave;
};

// What a user's store holds after some weeks: a day of history, a full activity log and the rules, with
// two Log Only rules on names that come and go.
void seedStore(const Paths& paths, Date now) {
    Store store(paths.store());
    auto rules = Rule::presets();
    auto logOnly = [](std::string name, std::string pattern, std::int64_t memoryMB) {
        Rule rule;
        rule.id = Uuid::random();
        rule.name = std::move(name);
        rule.enabled = true;
        rule.dryRun = true;
        rule.target = RuleTarget::command({std::move(pattern)});
        rule.memoryMB = memoryMB;
        rule.action = RuleAction::terminate;
        return rule;
    };
    rules.push_back(logOnly("Large compilers", "cc1plus", 200));
    rules.push_back(logOnly("Large queue workers", "queue-worker", 60));
    store.saveRules(rules);

    std::mt19937 random(7);
    for (double age = 86400 - 56; age > 0; age -= 56) {
        Moment moment;
        moment.date = now - age;
        moment.total = 32 * 1024 * MB;
        moment.used = 12 * 1024 * MB;
        moment.cores = 8;
        moment.cpu = 0.2;
        for (int i = 0; i < static_cast<int>(Histories::largestHolders); ++i) {
            Holder holder;
            bool app = i < appCount;
            holder.key = app ? appPath(i) : "cmd:queue-worker" + std::to_string(i);
            holder.title = app ? "App " + std::to_string(i) : "queue-worker";
            if (app)
                holder.bundlePath = appPath(i);
            holder.memory = (random() % 900 + 10) * MB;
            holder.cpu = 1.5;
            holder.started = now - age - 3600;
            moment.holders.push_back(std::move(holder));
        }
        store.append(moment);
    }
    for (std::size_t i = 0; i < ActivityLog::limit; ++i) {
        Date date = now - 86400 + static_cast<double>(i);
        store.append(ActivityEntry(date, "Large compilers", "cc1plus", "Would terminate", 300 * MB, true,
                                   "pid:" + std::to_string(100'000 + i) + ":1700000000.0"));
    }
}

// A model on the churning world with the Processes section shown, its loop ticking each time the virtual
// clock passes its sleep.
class DayModel {
public:
    DayModel() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-bench-XXXXXX").string();
        m_home = ::mkdtemp(pattern.data()) ? pattern : std::string();
        m_processes->counting = false;
        m_apps->counting = false;
        m_world.emplace(*m_processes, *m_apps, m_home, m_clock->now());

        AppModelServices services = bench::scriptedMachine(m_home, m_clock, m_processes, m_apps);
        seedStore(services.paths, m_clock->now());
        services.log = m_log;
        services.notifications = m_notifications;
        m_model = std::make_unique<AppModel>(std::move(services), false);
        QObject::connect(&m_model->processLines(), &ProcessLines::snapshotChanged, [this] { ++m_snapshots; });
        m_model->settings().setOpenInterval(static_cast<std::int64_t>(tickSeconds));
        waitForTick(0);
        m_view = std::make_unique<ProcessesView>(
            m_model->processLines(), m_model->processControl(), m_model->machineHistory(),
            m_model->ruleBook(), m_model->desktop(), m_model->navigation(), m_model->settings());
        m_view->resize(1400, 900);
        m_view->show();
        m_model->updateVisibility(true);
        waitForTick(1);
    }
    ~DayModel() {
        m_view.reset();
        m_model.reset();
        QCoreApplication::processEvents();
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

    // The world moves on to the next sample, then the loop ticks.
    void tick(std::optional<double> intoCycle) {
        m_world->step(m_clock->now() + tickSeconds, intoCycle);
        int before = m_snapshots;
        m_clock->advance(tickSeconds);
        waitForTick(before);
        // The scripted desktop keeps what it was told; the real one keeps nothing.
        m_log->lines.clear();
        m_notifications->posted.clear();
    }

    Reading reading(double hour) {
        QCoreApplication::processEvents();
        return Reading{hour, m_model->processLines().snapshot().rows.size(), memoryNow(), storesOf(*m_model)};
    }
    std::uint64_t started() const { return m_world->started(); }

private:
    void waitForTick(int before) { bench::waitForTick(m_snapshots, before, *m_clock); }

    std::string m_home;
    std::shared_ptr<fake::FakeProcesses> m_processes = std::make_shared<fake::FakeProcesses>();
    std::shared_ptr<fake::FakeAppResolver> m_apps = std::make_shared<fake::FakeAppResolver>();
    std::shared_ptr<FakeSystemLog> m_log = std::make_shared<FakeSystemLog>();
    std::shared_ptr<FakeNotificationCenter> m_notifications = std::make_shared<FakeNotificationCenter>();
    std::shared_ptr<VirtualClock> m_clock =
        std::make_shared<VirtualClock>(Date::fromUnix(static_cast<double>(std::time(nullptr))));
    std::optional<ChurnWorld> m_world;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<ProcessesView> m_view;
    int m_snapshots = 0;
};

void SimulatedDay(benchmark::State& state) {
    for (auto _ : state) {
        results = Results{};
        DayModel day;
        auto ticks = [](double seconds) { return static_cast<long>(std::llround(seconds / tickSeconds)); };
        for (long i = 0; i < ticks(options.warmupMinutes * 60); ++i)
            day.tick(std::nullopt);
        results.beforeWaves = day.reading(0);

        // Readings after these hours, each at the end of the wave under way then.
        std::vector<double> marks;
        for (double hour : {1.0, 6.0, 12.0, 24.0})
            if (hour < options.hours)
                marks.push_back(hour);
        marks.push_back(options.hours);
        auto waves = static_cast<std::size_t>(std::ceil(options.hours * 3600 / cycleSeconds));
        std::size_t mark = 0;
        Reading top;
        for (std::size_t wave = 0; wave < waves; ++wave) {
            double waveEnd = static_cast<double>(wave + 1) * cycleSeconds / 3600;
            bool measured = mark < marks.size() && waveEnd >= marks[mark] - 1e-9;
            for (long i = 0; i < ticks(cycleSeconds); ++i) {
                double intoCycle = static_cast<double>(i) * tickSeconds;
                day.tick(intoCycle);
                if (measured && intoCycle + tickSeconds >= topEnd && intoCycle < topEnd)
                    top = day.reading(marks[mark]);
            }
            if (measured) {
                results.atBase.push_back(day.reading(marks[mark]));
                results.atTop.push_back(top);
                while (mark < marks.size() && waveEnd >= marks[mark] - 1e-9)
                    ++mark;
            }
        }
        results.waves = waves;
        results.started = day.started();
    }
    if (!results.atBase.empty()) {
        state.counters["heap_at_300_mib"] = results.atBase.back().memory.heapMiB;
        state.counters["rss_anon_at_300_mib"] = results.atBase.back().memory.rssAnonMiB;
    }
}
BENCHMARK(SimulatedDay)->Iterations(1)->Unit(benchmark::kSecond);

// Prints the readings and the two figures the targets are about.
class DayReporter : public bench::FastestRuns {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (!results.beforeWaves || results.atBase.empty())
            return;
        std::printf("%llu processes started, %zu waves of %d\n",
                    static_cast<unsigned long long>(results.started), results.waves, waveSize);
        std::printf("%-14s %10s %9s %9s %9s %11s %10s %9s %9s\n", "", "processes", "heap_mib", "free_mib",
                    "anon_mib", "stores_mib", "processes", "heap_mib", "anon_mib");
        auto line = [](const char* label, const Reading& base, const Reading* top) {
            std::printf("%-14s %10zu %9.1f %9.1f %9.1f %11.1f", label, base.processes, base.memory.heapMiB,
                        base.memory.freeMiB, base.memory.rssAnonMiB, base.stores.bytes / MiB);
            if (top)
                std::printf(" %10zu %9.1f %9.1f", top->processes, top->memory.heapMiB,
                            top->memory.rssAnonMiB);
            std::printf("\n");
        };
        line("before waves", *results.beforeWaves, nullptr);
        for (std::size_t i = 0; i < results.atBase.size(); ++i) {
            char label[32];
            std::snprintf(label, sizeof label, "hour %g", results.atBase[i].hour);
            line(label, results.atBase[i], &results.atTop[i]);
        }
        const Stores& last = results.atBase.back().stores;
        std::printf(
            "stores at hour %g: activity %zu of %zu%s; moments %zu over %.1f h of 24%s; CPU load %zu points "
            "over %.0f min of 60%s; per-process series %zu, %zu of them full (%zu points)\n",
            results.atBase.back().hour, last.activity, ActivityLog::limit,
            last.activity >= ActivityLog::limit ? " (full)" : "", last.moments, last.momentsHours,
            last.momentsHours >= 24 - 0.1 ? " (full)" : "", last.loadPoints, last.loadMinutes,
            last.loadMinutes >= 60 - 0.1 ? " (full)" : "", last.series, last.fullSeries,
            Histories::seriesLength);

        const Reading& first = results.atBase.front();
        const Reading& end = results.atBase.back();
        double growth =
            end.memory.heapMiB - first.memory.heapMiB - (end.stores.bytes - first.stores.bytes) / MiB;
        std::printf("heap_growth_after_first_hour_mib %.2f\n", growth);
        std::printf("rss_back_at_300_mib %.2f\n",
                    end.memory.rssAnonMiB - results.beforeWaves->memory.rssAnonMiB);
    }
};

// Takes this program's own options out of the arguments.
void readOptions(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument.starts_with("--hours="))
            options.hours = std::stod(argument.substr(std::strlen("--hours=")));
        else if (argument.starts_with("--warmup_minutes="))
            options.warmupMinutes = std::stod(argument.substr(std::strlen("--warmup_minutes=")));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

} // namespace

int main(int argc, char** argv) {
    // As the program does.
    HeapTrim::fixThresholds();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    readOptions(argc, argv);
    QApplication app(argc, argv);
    DayReporter reporter;
    return bench::runWith(reporter, argc, argv);
}
