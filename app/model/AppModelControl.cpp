#include "app/model/AppModel.h"
#include "app/model/Background.h"
#include "app/model/Logging.h"
#include "app/model/Polling.h"
#include "core/model/ForceQuit.h"
#include "core/store/LoweredFile.h"
#include "core/system/Priority.h"
#include "core/system/ProcessReader.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace pelmora {

namespace {

constexpr int terminateChecks = 20;
constexpr double killWait = 0.3;
constexpr int relaunchChecks = 60;

bool alive(const platform::Processes& processes, const ProcessTarget& target) {
    auto status = processes.status(target.pid);
    return status && status->startTime == target.start;
}

std::vector<ProcessTarget> living(const platform::Processes& processes,
                                  const std::vector<ProcessTarget>& targets) {
    std::vector<ProcessTarget> out;
    std::copy_if(targets.begin(), targets.end(), std::back_inserter(out),
                 [&](const ProcessTarget& target) { return alive(processes, target); });
    return out;
}

// Sends the signal; a target still there that did not get it is told to the log. Whether it went out.
bool signal(platform::ProcessSignals& signaller, const platform::Processes& processes,
            const ProcessTarget& target, platform::Signal signal) {
    bool sent = signaller.send(target, signal);
    if (!sent && alive(processes, target))
        qCWarning(modelLog, "Linux refused to %s process %d",
                  signal == platform::Signal::kill ? "kill" : "terminate", int(target.pid));
    return sent;
}

// Holds what it uses rather than the model, which may be gone when a wait ends. Awaited calls are
// statements of their own (Polling.h).
QCoro::Task<bool> endProcesses(std::shared_ptr<Clock> clock,
                               std::shared_ptr<const platform::Processes> processes,
                               std::shared_ptr<platform::ProcessSignals> signaller,
                               std::vector<ProcessTarget> targets, bool force) {
    bool sent = false;
    for (const auto& target : targets)
        sent |= signal(*signaller, *processes, target,
                       force ? platform::Signal::kill : platform::Signal::terminate);
    if (force)
        co_return true;
    auto allGone = [processes, targets] { return living(*processes, targets).empty(); };
    // Nothing went out that could end them: there is nothing to wait for.
    if (!sent)
        co_return allGone();
    auto polling = pollUntil(clock, terminateChecks, allGone);
    if (co_await std::move(polling))
        co_return true;
    auto survivors = living(*processes, targets);
    if (survivors.empty())
        co_return true;
    for (const auto& target : survivors)
        signal(*signaller, *processes, target, platform::Signal::kill);
    auto waiting = clock->sleep(killWait);
    co_await std::move(waiting);
    co_return allGone();
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : ", ") + item;
    return out;
}

QCoro::Task<RelaunchOutcome> reopen(std::shared_ptr<Clock> clock, std::shared_ptr<RunningApps> apps,
                                    std::vector<RunningApp> instances) {
    if (instances.empty() || instances.front().app.bundlePath.empty())
        co_return RelaunchOutcome{false, "Not running"};
    std::string bundlePath = instances.front().app.bundlePath;
    auto quitting = quitAndWait(clock, apps, std::move(instances), relaunchChecks);
    if (!co_await std::move(quitting))
        co_return RelaunchOutcome{false, "Did not quit, it may have unsaved changes"};
    if (auto error = apps->open(bundlePath))
        co_return RelaunchOutcome{false, "Quit, relaunch failed: " + *error};
    co_return RelaunchOutcome{true, "Relaunched"};
}

} // namespace

const ProcRow* AppModel::rowOf(std::int32_t pid) const {
    auto row = std::find_if(m_snapshot.rows.begin(), m_snapshot.rows.end(),
                            [pid](const ProcRow& r) { return r.id() == pid; });
    return row == m_snapshot.rows.end() ? nullptr : &*row;
}

std::vector<const ProcRow*> AppModel::rowsOf(const std::vector<ProcessTarget>& targets) const {
    std::vector<const ProcRow*> rows;
    for (const auto& target : targets) {
        auto row = std::find_if(m_snapshot.rows.begin(), m_snapshot.rows.end(), [&](const ProcRow& r) {
            return r.id() == target.pid && r.sample.startTime == target.start;
        });
        if (row != m_snapshot.rows.end())
            rows.push_back(&*row);
    }
    return rows;
}

Shield AppModel::shield(std::int32_t pid) const {
    const ProcRow* row = rowOf(pid);
    return row ? m_snapshot.protection.shield(row->sample) : m_snapshot.protection.shield(pid);
}

// The last word before anything is signalled or reprioritised, whichever way the request came.
std::vector<ProcessTarget> AppModel::actionable(std::vector<ProcessTarget> targets) const {
    std::erase_if(targets, [this](const ProcessTarget& target) {
        Shield why = shield(target.pid);
        if (why != Shield::none)
            m_services.log->info("Left alone process " + std::to_string(target.pid) + ": " +
                                 leftAloneBecause(why));
        return why != Shield::none;
    });
    return targets;
}

std::vector<ProcessTarget> AppModel::targetsOf(const std::vector<std::int32_t>& pids) const {
    std::vector<ProcessTarget> targets;
    for (auto pid : pids)
        if (const ProcRow* row = rowOf(pid))
            targets.push_back({pid, row->sample.startTime});
    return targets;
}

std::vector<RunningApp> AppModel::instancesOf(const std::vector<const ProcRow*>& rows) const {
    std::vector<std::string> bundleIDs;
    for (const ProcRow* row : rows)
        if (row->bundleID && std::find(bundleIDs.begin(), bundleIDs.end(), *row->bundleID) == bundleIDs.end())
            bundleIDs.push_back(*row->bundleID);
    std::vector<RunningApp> instances;
    for (const auto& bundleID : bundleIDs) {
        auto running = m_services.runningApps->running(bundleID);
        instances.insert(instances.end(), running.begin(), running.end());
    }
    // An app this program or the session stands on is never quit.
    std::erase_if(instances, [this](const RunningApp& instance) {
        return actionable({{instance.pid, instance.startTime}}).empty();
    });
    return instances;
}

std::vector<RunningApp> AppModel::runningApps(const std::vector<std::int32_t>& pids) const {
    std::vector<const ProcRow*> rows;
    for (auto pid : pids)
        if (const ProcRow* row = rowOf(pid))
            rows.push_back(row);
    return instancesOf(rows);
}

std::optional<std::string> AppModel::bundleID(const Line& line) const {
    if (!line.bundlePath)
        return std::nullopt;
    return m_services.runningApps->bundleIdentifier(*line.bundlePath);
}

void AppModel::quit(const std::vector<ProcessTarget>& targets) {
    // Demo mode's apps run nowhere, so none would be found to quit: the asking itself is refused.
    if (m_demo)
        refuse("Demo mode quits no app.");
    for (const auto& instance : instancesOf(rowsOf(targets)))
        m_services.runningApps->terminate(instance);
}

QCoro::Task<std::vector<int>> AppModel::listeningPorts(ProcessTarget target) const {
    if (m_demo) {
        auto ports = m_ports.find(target.pid);
        co_return ports == m_ports.end() ? std::vector<int>{} : ports->second;
    }
    // Checked before and after: the pid may pass to another process while the sockets are read.
    auto reading = inBackground<std::vector<int>>([processes = m_services.processes, target] {
        if (!alive(*processes, target))
            return std::vector<int>{};
        auto ports = ProcessReader::listeningPorts(*processes, target.pid);
        return alive(*processes, target) ? ports : std::vector<int>{};
    });
    auto delivering = delivered(std::move(reading));
    co_return co_await std::move(delivering);
}

QCoro::Task<bool> AppModel::terminate(std::vector<std::int32_t> pids, bool force) {
    return terminate(targetsOf(pids), force);
}

QCoro::Task<bool> AppModel::terminate(std::vector<ProcessTarget> targets, bool force) {
    return endProcesses(m_services.clock, m_services.processes, m_services.processSignals,
                        actionable(std::move(targets)), force);
}

QCoro::Task<RelaunchOutcome> AppModel::relaunch(std::vector<std::int32_t> pids) {
    return relaunchApps(targetsOf(pids));
}

QCoro::Task<RelaunchOutcome> AppModel::relaunchApps(std::vector<ProcessTarget> targets) {
    if (m_demo)
        refuse("Demo mode quits no app.");
    return reopen(m_services.clock, m_services.runningApps, instancesOf(rowsOf(targets)));
}

bool AppModel::lowerPriority(const std::vector<std::int32_t>& pids) {
    return lowerProcesses(targetsOf(pids));
}

bool AppModel::lowerProcesses(const std::vector<ProcessTarget>& targets) {
    // Demo mode's processes mostly run nowhere, so most would be passed over as gone before their
    // service could refuse them.
    if (m_demo)
        refuse("Demo mode changes no priority.");
    Date now = m_services.clock->now();
    auto lowered = m_lowered;
    bool any = false;
    for (const auto& target : actionable(targets)) {
        // The pid may have gone to another process since the sample.
        auto status = m_services.processes->status(target.pid);
        if (!status || status->startTime != target.start)
            continue;
        auto original = Priority::lower(*m_services.priority, target.pid);
        if (!original) {
            if (alive(*m_services.processes, target))
                qCWarning(modelLog, "Linux refused to lower the priority of process %d", int(target.pid));
            continue;
        }
        // Lowered again, it keeps what it had before it was first lowered.
        if (auto known = lowered.find(target.pid);
            known != lowered.end() && known->second.start == target.start)
            original = known->second.original;
        lowered[target.pid] = Lowered{target.start, now, *original, status->boot, status->startTicks};
        any = true;
    }
    setLowered(std::move(lowered));
    return any;
}

// A restore the kernel refuses leaves the process in the background band, so it stays in `lowered`. A
// process that has ended, or whose pid another one has taken, has nothing left to restore.
void AppModel::restorePriority(const std::vector<std::int32_t>& pids) {
    auto lowered = m_lowered;
    std::vector<std::string> refused;
    for (auto pid : pids) {
        auto entry = lowered.find(pid);
        if (entry == lowered.end())
            continue;
        ProcessTarget target{pid, entry->second.start};
        if (!alive(*m_services.processes, target) ||
            Priority::restore(*m_services.priority, pid, entry->second.original) ||
            !alive(*m_services.processes, target)) {
            lowered.erase(entry);
            continue;
        }
        if (m_restoreRefused.insert(pid).second) {
            qCWarning(modelLog, "Linux refused to raise the priority of process %d again", int(pid));
            auto status = m_services.processes->status(pid);
            refused.push_back(status ? status->name + " (" + std::to_string(pid) + ")" : std::to_string(pid));
        }
    }
    bool changed = lowered != m_lowered;
    setLowered(std::move(lowered));
    if (refused.empty())
        return;
    if (!changed)
        emit loweredChanged();
    bool one = refused.size() == 1;
    notify("Priority not restored",
           joined(refused) + (one ? " still runs" : " still run") +
               " at background priority: Linux refused to raise " + (one ? "it" : "them") + " again. " +
               std::string(allowRestoreAdvice),
           AppSection::processes);
}

std::optional<std::string> AppModel::restoreAll() {
    std::vector<std::int32_t> pids;
    for (const auto& [pid, entry] : m_lowered)
        pids.push_back(pid);
    restorePriority(pids);
    if (m_lowered.empty())
        return std::nullopt;
    std::vector<std::string> left;
    for (const auto& [pid, entry] : m_lowered)
        left.push_back(std::to_string(pid));
    bool one = left.size() == 1;
    return (one ? "process " : "processes ") + joined(left) + (one ? " stays" : " stay") +
           " at background priority: Linux refused to raise " + (one ? "it" : "them") + " again. " +
           std::string(allowRestoreAdvice);
}

// Those whose pid now belongs to another process are left alone; the file keeps only what this run
// could not restore. The boot and the start in clock ticks tell the incarnation whatever the wall clock
// did since. An entry of an earlier version has only a start time worked out from the wall clock, which
// may have been slewed since, so the same process can come out a little apart from what the file says;
// a process that took over the pid would have started long after the one lowered.
void AppModel::restoreEarlierRun() {
    auto stored = LoweredFile::load(m_store->directory());
    if (stored.empty())
        return;
    constexpr double sameStart = 1;
    for (auto entry = stored.begin(); entry != stored.end();) {
        auto status = m_services.processes->status(entry->first);
        Lowered& lowered = entry->second;
        bool same = status && (lowered.boot != 0
                                   ? status->boot == lowered.boot && status->startTicks == lowered.startTicks
                                   : std::abs(status->startTime - lowered.start) < sameStart);
        if (same) {
            lowered.start = status->startTime;
            lowered.boot = status->boot;
            lowered.startTicks = status->startTicks;
            ++entry;
        } else {
            entry = stored.erase(entry);
        }
    }
    setLowered(stored);
    restoreAll();
    saveLowered();
}

// The start times come with the lines: a line shown before its process ended names no process that
// took over the pid since, whatever the latest sample says.
void AppModel::forceQuit(const std::vector<Line>& lines) {
    std::vector<ForceQuitGroup> groups;
    std::unordered_map<std::int32_t, Date> starts;
    for (const auto& line : lines) {
        ForceQuitGroup group;
        group.isApp = isApp(line);
        for (const auto& target : line.targets()) {
            group.pids.push_back(target.pid);
            starts.try_emplace(target.pid, target.start);
        }
        groups.push_back(std::move(group));
    }
    auto split = forceQuitTargets(groups);

    std::vector<const ProcRow*> appRows;
    for (auto pid : split.apps)
        if (const ProcRow* row = rowOf(pid); row && row->sample.startTime == starts[pid])
            appRows.push_back(row);
    if (m_demo && !appRows.empty())
        refuse("Demo mode quits no app.");
    for (const auto& instance : instancesOf(appRows))
        m_services.runningApps->forceTerminate(instance);

    std::vector<ProcessTarget> others;
    for (auto pid : split.others)
        others.push_back({pid, starts[pid]});
    terminate(std::move(others), true);
}

} // namespace pelmora
