#include "app/model/sampling/Sampler.h"

#include "core/claude/ClaudeRoster.h"

#include <unordered_map>

#include <unistd.h>

namespace pelmora {

namespace {

std::string sessionLabel(const ClaudeWorker& worker) {
    if (!worker.hasPrompt)
        return "Claude " + worker.shortID + ", no prompt yet";
    if (worker.name)
        return *worker.name;
    return "Claude " + worker.shortID;
}

} // namespace

Sampler::Sampler(Sources sources)
    : m_sources(std::move(sources)), m_reader(*m_sources.processes), m_tracker(*m_sources.apps),
      m_roots(m_sources.home), m_ticks(CPUTicks::readPerCore(*m_sources.machine)),
      m_thread([this] { run(); }) {}

Sampler::~Sampler() {
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

QFuture<Snapshot> Sampler::sample(std::vector<AppSwitch> switches, std::optional<std::string> frontmost,
                                  std::optional<Date> appsWatchedSince) {
    Request request{std::move(switches), std::move(frontmost), appsWatchedSince, QPromise<Snapshot>()};
    QFuture<Snapshot> future = request.promise.future();
    request.promise.start();
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(request));
    }
    m_wake.notify_one();
    return future;
}

void Sampler::run() {
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_ending || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        Request request = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        request.promise.addResult(pass(request));
        request.promise.finish();
    }
}

Snapshot Sampler::pass(const Request& request) {
    for (const auto& change : request.switches) {
        if (change.arrived)
            m_tracker.noteActivation(change.bundlePath, change.at);
        else
            m_tracker.noteDeparture(change.bundlePath, change.at);
    }
    m_tracker.watchApps(request.appsWatchedSince);
    m_tracker.setInFront(request.frontmost);
    m_tracker.setWindows(m_sources.windows ? m_sources.windows->windows() : nullptr);

    Snapshot snapshot;
    snapshot.date = m_sources.clock->now();
    auto rows = m_tracker.update(m_reader.readAll(snapshot.date), snapshot.date);
    snapshot.claude = ClaudeRoster::load(m_sources.home);

    m_roots.beginPass();
    // A process inside the trees of two sessions takes the label of the later one.
    std::unordered_map<std::int32_t, std::string> labels;
    for (const auto& worker : snapshot.claude) {
        std::string label = sessionLabel(worker);
        labels[worker.hostPID] = label;
        for (auto pid : ProcessReader::descendants(worker.hostPID, rows))
            labels[pid] = label;
    }
    for (auto& row : rows) {
        auto label = labels.find(row.id());
        row.claudeSession = label == labels.end() ? std::nullopt : std::optional(label->second);
        if (row.sample.cwd && !row.appBundlePath)
            row.project = m_roots.root(*row.sample.cwd);
    }
    snapshot.rows = std::move(rows);

    snapshot.protection.selfPID = ::getpid();
    snapshot.protection.uid = ::getuid();
    if (const auto& session = m_sources.session) {
        snapshot.protection.session =
            sessionProcesses(snapshot.rows, snapshot.protection.selfPID, session->anchors());
        snapshot.protection.otherSession =
            otherSessionProcesses(snapshot.rows, snapshot.protection.uid, session->own(),
                                  session->otherDisplays(), [this](std::int32_t pid) {
                                      const auto* placement = m_reader.placement(pid);
                                      return placement ? &placement->session : nullptr;
                                  });
    } else {
        snapshot.protection.session = sessionProcesses(snapshot.rows, snapshot.protection.selfPID, {});
    }

    auto ticks = CPUTicks::readPerCore(*m_sources.machine);
    if (m_ticks && ticks)
        snapshot.cpu = CPULoad::between(*m_ticks, *ticks, m_sources.layout);
    m_ticks = std::move(ticks);

    snapshot.memory = SystemMemory::read(*m_sources.machine);
    return snapshot;
}

} // namespace pelmora
