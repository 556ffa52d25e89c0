/*
 * Takes each sample as a job on a thread apart from the shared pool. sample() queues a pass over
 * the shared State, which gives the app switches and the app in front to the usage tracker, reads
 * all processes, and labels those in a Claude Code session's tree. The pass also fills in project
 * roots, works out the protected rows and measures CPU load against the previous per-core reading.
 * Each job holds its own copy of the State pointer, so the State outlives the Sampler, and the job
 * kind is set to run one sample at a time.
 */
#include "app/model/sampling/Sampler.h"

#include "core/claude/ClaudeRoster.h"

#include <unordered_map>

#include <unistd.h>

namespace pelmora {

namespace {

// A session without a prompt is marked so even when it has a name; otherwise its name is used,
// else its short ID.
std::string sessionLabel(const ClaudeWorker& worker) {
    if (!worker.hasPrompt)
        return "Claude " + worker.shortID + ", no prompt yet";
    if (worker.name)
        return *worker.name;
    return "Claude " + worker.shortID;
}

} // namespace

Sampler::State::State(Sources given)
    : sources(std::move(given)), reader(*sources.processes), tracker(*sources.apps), roots(sources.home),
      ticks(CPUTicks::readPerCore(*sources.machine)) {}

Sampler::Sampler(Sources sources) : m_state(std::make_shared<State>(std::move(sources))) {}

QFuture<Snapshot> Sampler::sample(std::vector<AppSwitch> switches, std::optional<std::string> frontmost,
                                  std::optional<Date> appsWatchedSince) {
    // The state goes in by shared pointer, so a pass already under way keeps it alive after the
    // Sampler is gone.
    return m_jobs.run([state = m_state, switches = std::move(switches), frontmost = std::move(frontmost),
                       appsWatchedSince] { return state->pass(switches, frontmost, appsWatchedSince); });
}

Snapshot Sampler::State::pass(const std::vector<AppSwitch>& switches,
                              const std::optional<std::string>& frontmost,
                              std::optional<Date> appsWatchedSince) {
    for (const auto& change : switches) {
        if (change.arrived)
            tracker.noteActivation(change.bundlePath, change.at);
        else
            tracker.noteDeparture(change.bundlePath, change.at);
    }
    tracker.watchApps(appsWatchedSince);
    tracker.setInFront(frontmost);
    tracker.setWindows(sources.windows ? sources.windows->windows() : nullptr);

    Snapshot snapshot;
    snapshot.date = sources.clock->now();
    auto rows = tracker.update(reader.readAll(snapshot.date), snapshot.date);
    snapshot.claude = ClaudeRoster::load(sources.home);

    roots.beginPass();
    // A process inside the trees of two sessions takes the label of the later one.
    std::unordered_map<std::int32_t, std::string> labels;
    // Later workers overwrite earlier entries in the map, which is how a process in two sessions'
    // trees gets the later label.
    for (const auto& worker : snapshot.claude) {
        std::string label = sessionLabel(worker);
        labels[worker.hostPID] = label;
        for (auto pid : ProcessReader::descendants(worker.hostPID, rows))
            labels[pid] = label;
    }
    for (auto& row : rows) {
        auto label = labels.find(row.id());
        row.claudeSession = label == labels.end() ? std::nullopt : std::optional(label->second);
        // Only a process with a working directory and no app bundle gets a project root.
        if (row.sample.cwd && !row.appBundlePath)
            row.project = roots.root(*row.sample.cwd);
    }
    snapshot.rows = std::move(rows);

    snapshot.protection.selfPID = ::getpid();
    snapshot.protection.uid = ::getuid();
    if (const auto& session = sources.session) {
        snapshot.protection.session =
            sessionProcesses(snapshot.rows, snapshot.protection.selfPID, session->anchors());
        snapshot.protection.otherSession =
            otherSessionProcesses(snapshot.rows, snapshot.protection.uid, session->own(),
                                  session->otherDisplays(), [this](std::int32_t pid) {
                                      const auto* placement = reader.placement(pid);
                                      return placement ? &placement->session : nullptr;
                                  });
    } else {
        snapshot.protection.session = sessionProcesses(snapshot.rows, snapshot.protection.selfPID, {});
    }

    // The previous reading is replaced even when this one failed, so a failed read leaves both
    // this sample and the next without a CPU load.
    auto current = CPUTicks::readPerCore(*sources.machine);
    if (ticks && current)
        snapshot.cpu = CPULoad::between(*ticks, *current, sources.layout);
    ticks = std::move(current);

    snapshot.memory = SystemMemory::read(*sources.machine);
    return snapshot;
}

} // namespace pelmora
