/*
 * Ends processes and reports whether they are gone. Targets are pids matched to start times from
 * the latest snapshot, so a recycled pid is never signalled. Without force, SIGTERM is followed by
 * polling, then SIGKILL and a short grace.
 */
#include "app/model/AppModel.h"

#include <algorithm>
#include <csignal>

namespace pelmora {

namespace {

constexpr int terminateChecks = 20;
constexpr double terminateCheckInterval = 0.5;
constexpr double killGrace = 0.3;

// One process as the latest sample saw it: a pid taken by a later process is not it.
struct Target {
    std::int32_t pid = 0;
    Date start;
};

} // namespace

QCoro::Task<bool> AppModel::terminate(std::vector<std::int32_t> pids, bool force) {
    auto clock = m_services.clock;
    auto processes = m_services.processes;
    std::vector<Target> targets;
    for (auto pid : pids) {
        // Pids missing from the snapshot are dropped and never signalled.
        auto row = std::ranges::find_if(m_snapshot.rows, [pid](const ProcRow& r) { return r.id() == pid; });
        if (row != m_snapshot.rows.end())
            targets.push_back({pid, row->sample.startTime});
    }
    auto alive = [&](const Target& t) {
        auto status = processes->status(t.pid);
        // A missing status or a different start time counts as gone.
        return status && status->startTime == t.start;
    };
    auto signal = [&](int number) {
        for (const auto& t : targets)
            if (alive(t))
                ::kill(t.pid, number);
    };
    auto anyAlive = [&] { return std::ranges::any_of(targets, alive); };

    signal(force ? SIGKILL : SIGTERM);
    if (force)
        co_return true;
    // Waits at most 20 × 0.5 = 10 seconds.
    for (int check = 0; check < terminateChecks && anyAlive(); ++check)
        co_await clock->sleep(terminateCheckInterval);
    if (!anyAlive())
        co_return true;
    // Only survivors get SIGKILL; the result is false if any outlives the 0.3-second grace.
    signal(SIGKILL);
    co_await clock->sleep(killGrace);
    co_return !anyAlive();
}

} // namespace pelmora
