#include "app/model/processes/ProcessControl.h"
#include "app/model/Changed.h"
#include "app/model/Logging.h"
#include "app/model/jobs/Background.h"
#include "app/model/jobs/Polling.h"
#include "app/model/processes/AppInstances.h"
#include "core/model/ForceQuit.h"
#include "core/store/LoweredFile.h"
#include "core/system/Priority.h"
#include "core/system/ProcessReader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>

namespace pelmora {

namespace {

constexpr int terminateChecks = 20;
constexpr double killWait = 0.3;
constexpr int relaunchChecks = 60;
// How long quitting waits for the lowered processes to be given their priority back.
constexpr auto restoreLimit = std::chrono::seconds(2);

using Kind = ProcessWork::Kind;

// What follows up to the coroutines runs on ProcessWork's threads.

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

// Sends the signal to each; a target still there that did not get it is told to the log. Whether any
// went out.
bool signalEach(platform::ProcessSignals& signaller, const platform::Processes& processes,
                const std::vector<ProcessTarget>& targets, platform::Signal signal) {
    bool any = false;
    for (const auto& target : targets) {
        bool sent = signaller.send(target, signal);
        if (!sent && alive(processes, target))
            qCWarning(modelLog, "Linux refused to %s process %d",
                      signal == platform::Signal::kill ? "kill" : "terminate", int(target.pid));
        any |= sent;
    }
    return any;
}

// A process lowered just now, with what it ran at before and its incarnation across runs.
struct LoweredNow {
    ProcessTarget target;
    ThreadPriority original;
    std::uint64_t boot = 0;
    std::uint64_t startTicks = 0;
};

std::vector<LoweredNow> lowerEach(const platform::Processes& processes, PriorityControl& priority,
                                  const std::vector<ProcessTarget>& targets) {
    std::vector<LoweredNow> lowered;
    for (const auto& target : targets) {
        // The pid may have gone to another process since the sample.
        auto status = processes.status(target.pid);
        if (!status || status->startTime != target.start)
            continue;
        auto original = Priority::lower(priority, target.pid);
        if (!original) {
            if (alive(processes, target))
                qCWarning(modelLog, "Linux refused to lower the priority of process %d", int(target.pid));
            continue;
        }
        lowered.push_back({target, *original, status->boot, status->startTicks});
    }
    return lowered;
}

// The coroutines hold what they use rather than the model, which may be gone when a wait ends. Awaited
// calls are statements of their own (Polling.h).

// Those of the targets that still run; all of them when the answer does not come.
QCoro::Task<std::vector<ProcessTarget>> stillRunning(ProcessWork work,
                                                     std::shared_ptr<const platform::Processes> processes,
                                                     std::vector<ProcessTarget> targets) {
    auto asking = work.run<std::vector<ProcessTarget>>(
        Kind::processes, [processes, targets] { return living(*processes, targets); }, processPatience);
    auto answer = co_await std::move(asking);
    co_return answer.value_or(targets);
}

QCoro::Task<bool> allGone(ProcessWork work, std::shared_ptr<const platform::Processes> processes,
                          std::vector<ProcessTarget> targets) {
    auto asking = stillRunning(std::move(work), std::move(processes), std::move(targets));
    auto left = co_await std::move(asking);
    co_return left.empty();
}

QCoro::Task<bool> signalled(ProcessWork work, std::shared_ptr<const platform::Processes> processes,
                            std::shared_ptr<platform::ProcessSignals> signaller,
                            std::vector<ProcessTarget> targets, platform::Signal signal) {
    auto sending = work.run<bool>(
        Kind::processes,
        [processes, signaller, targets, signal] {
            return signalEach(*signaller, *processes, targets, signal);
        },
        processPatience);
    auto sent = co_await std::move(sending);
    co_return sent.value_or(false);
}

QCoro::Task<bool> endProcesses(std::shared_ptr<Clock> clock, ProcessWork work,
                               std::shared_ptr<const platform::Processes> processes,
                               std::shared_ptr<platform::ProcessSignals> signaller,
                               std::vector<ProcessTarget> targets, bool force) {
    auto sending = signalled(work, processes, signaller, targets,
                             force ? platform::Signal::kill : platform::Signal::terminate);
    bool sent = co_await std::move(sending);
    if (force)
        co_return true;
    auto gone = [work, processes, targets] { return allGone(work, processes, targets); };
    // Nothing went out that could end them: there is nothing to wait for.
    if (!sent) {
        auto checking = gone();
        co_return co_await std::move(checking);
    }
    auto polling = pollUntil(clock, terminateChecks, gone);
    if (co_await std::move(polling))
        co_return true;
    auto surviving = stillRunning(work, processes, targets);
    auto survivors = co_await std::move(surviving);
    if (survivors.empty())
        co_return true;
    auto killing = signalled(work, processes, signaller, survivors, platform::Signal::kill);
    co_await std::move(killing);
    auto waiting = clock->sleep(killWait);
    co_await std::move(waiting);
    auto checking = gone();
    co_return co_await std::move(checking);
}

// Hands the requests over without waiting for them.
QCoro::Task<> askApps(ProcessWork work, std::shared_ptr<RunningApps> apps, std::vector<RunningApp> instances,
                      bool force) {
    if (instances.empty())
        co_return;
    auto asking = work.run<bool>(
        Kind::apps,
        [apps, instances, force] {
            for (const auto& instance : instances)
                force ? apps->forceTerminate(instance) : apps->terminate(instance);
            return true;
        },
        appPatience);
    co_await std::move(asking);
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : ", ") + item;
    return out;
}

QCoro::Task<RelaunchOutcome> reopen(std::shared_ptr<Clock> clock, ProcessWork work,
                                    std::shared_ptr<RunningApps> apps, std::vector<RunningApp> instances) {
    if (instances.empty() || instances.front().app.bundlePath.empty())
        co_return RelaunchOutcome{false, "Not running"};
    std::string bundlePath = instances.front().app.bundlePath;
    auto quitting = quitAndWait(clock, work, apps, std::move(instances), relaunchChecks);
    if (!co_await std::move(quitting))
        co_return RelaunchOutcome{false, "Did not quit, it may have unsaved changes"};
    auto opening = work.run<std::optional<std::string>>(
        Kind::apps, [apps, bundlePath] { return apps->open(bundlePath); }, appPatience);
    auto opened = co_await std::move(opening);
    if (!opened)
        co_return RelaunchOutcome{false, "Quit, relaunch failed: The desktop did not answer in time."};
    if (*opened)
        co_return RelaunchOutcome{false, "Quit, relaunch failed: " + **opened};
    co_return RelaunchOutcome{true, "Relaunched"};
}

} // namespace

ProcessControl::ProcessControl(Services services, ProcessWork work, const ProcessLines& lines,
                               UserDesktop& desktop, Saving& saving, bool demo, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_work(std::move(work)), m_lines(lines),
      m_desktop(desktop), m_saving(saving), m_demo(demo) {}

const ProcRow* ProcessControl::rowOf(std::int32_t pid) const {
    auto row = std::find_if(m_lines.snapshot().rows.begin(), m_lines.snapshot().rows.end(),
                            [pid](const ProcRow& r) { return r.id() == pid; });
    return row == m_lines.snapshot().rows.end() ? nullptr : &*row;
}

std::vector<const ProcRow*> ProcessControl::rowsOf(const std::vector<ProcessTarget>& targets) const {
    std::vector<const ProcRow*> rows;
    for (const auto& target : targets) {
        auto row = std::find_if(
            m_lines.snapshot().rows.begin(), m_lines.snapshot().rows.end(),
            [&](const ProcRow& r) { return r.id() == target.pid && r.sample.startTime == target.start; });
        if (row != m_lines.snapshot().rows.end())
            rows.push_back(&*row);
    }
    return rows;
}

Shield ProcessControl::shield(std::int32_t pid) const {
    const ProcRow* row = rowOf(pid);
    return row ? m_lines.snapshot().protection.shield(row->sample)
               : m_lines.snapshot().protection.shield(pid);
}

// The last word before anything is signalled or reprioritised, whichever way the request came.
std::vector<ProcessTarget> ProcessControl::actionable(std::vector<ProcessTarget> targets) const {
    std::erase_if(targets, [this](const ProcessTarget& target) {
        Shield why = shield(target.pid);
        if (why != Shield::none)
            m_services.log->info("Left alone process " + std::to_string(target.pid) + ": " +
                                 leftAloneBecause(why));
        return why != Shield::none;
    });
    return targets;
}

std::vector<ProcessTarget> ProcessControl::targetsOf(const std::vector<std::int32_t>& pids) const {
    std::vector<ProcessTarget> targets;
    for (auto pid : pids)
        if (const ProcRow* row = rowOf(pid))
            targets.push_back({pid, row->sample.startTime});
    return targets;
}

// Demo mode's apps run nowhere: none is found to quit.
std::vector<RunningApp> ProcessControl::instancesOf(const std::vector<const ProcRow*>& rows) const {
    if (m_demo)
        return {};
    std::vector<std::string> bundleIDs;
    for (const ProcRow* row : rows)
        if (row->bundleID && std::find(bundleIDs.begin(), bundleIDs.end(), *row->bundleID) == bundleIDs.end())
            bundleIDs.push_back(*row->bundleID);
    auto instances = appInstances(m_lines.snapshot().rows, bundleIDs);
    // An app this program or the session stands on is never quit.
    std::erase_if(instances, [this](const RunningApp& instance) {
        return actionable({{instance.pid, instance.startTime}}).empty();
    });
    return instances;
}

std::vector<RunningApp> ProcessControl::runningApps(const std::vector<std::int32_t>& pids) const {
    std::vector<const ProcRow*> rows;
    for (auto pid : pids)
        if (const ProcRow* row = rowOf(pid))
            rows.push_back(row);
    return instancesOf(rows);
}

// A line shown from an earlier sample may name processes gone since: its entry then tells.
std::optional<std::string> ProcessControl::bundleID(const Line& line) const {
    if (!line.bundlePath)
        return std::nullopt;
    for (auto pid : line.pids)
        if (const ProcRow* row = rowOf(pid); row && row->appBundlePath == line.bundlePath && row->bundleID)
            return row->bundleID;
    auto app = m_services.apps->app(*line.bundlePath);
    return app ? std::optional(app->id) : std::nullopt;
}

void ProcessControl::quit(const std::vector<ProcessTarget>& targets) {
    if (m_demo)
        m_desktop.refuse("Demo mode quits no app.");
    askApps(m_work, m_services.runningApps, instancesOf(rowsOf(targets)), false);
}

QCoro::Task<std::vector<int>> ProcessControl::listeningPorts(ProcessTarget target) const {
    if (m_demo)
        co_return m_demoPorts ? m_demoPorts(target.pid) : std::vector<int>{};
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

QCoro::Task<bool> ProcessControl::terminate(std::vector<std::int32_t> pids, bool force) {
    return terminate(targetsOf(pids), force);
}

QCoro::Task<bool> ProcessControl::terminate(std::vector<ProcessTarget> targets, bool force) {
    return endProcesses(m_services.clock, m_work, m_services.processes, m_services.processSignals,
                        actionable(std::move(targets)), force);
}

QCoro::Task<RelaunchOutcome> ProcessControl::relaunch(std::vector<std::int32_t> pids) {
    return relaunchApps(targetsOf(pids));
}

QCoro::Task<RelaunchOutcome> ProcessControl::relaunchApps(std::vector<ProcessTarget> targets) {
    if (m_demo)
        m_desktop.refuse("Demo mode quits no app.");
    return reopen(m_services.clock, m_work, m_services.runningApps, instancesOf(rowsOf(targets)));
}

QCoro::Task<bool> ProcessControl::lowerPriority(std::vector<std::int32_t> pids) {
    return lowerProcesses(targetsOf(pids));
}

QCoro::Task<bool> ProcessControl::lowerProcesses(std::vector<ProcessTarget> targets) {
    // Demo mode's processes mostly run nowhere, so most would be passed over as gone before their
    // service could refuse them.
    if (m_demo)
        m_desktop.refuse("Demo mode changes no priority.");
    QPointer<ProcessControl> self(this);
    Date now = m_services.clock->now();
    auto lowering = m_work.run<std::vector<LoweredNow>>(
        Kind::processes,
        [processes = m_services.processes, priority = m_services.priority,
         targets = actionable(std::move(targets))] { return lowerEach(*processes, *priority, targets); },
        processPatience);
    auto answer = co_await std::move(lowering);
    if (!self || !answer)
        co_return false;
    auto lowered = m_lowered;
    for (const auto& each : *answer) {
        ThreadPriority original = each.original;
        // Lowered again, it keeps what it had before it was first lowered.
        if (auto known = lowered.find(each.target.pid);
            known != lowered.end() && known->second.start == each.target.start)
            original = known->second.original;
        lowered[each.target.pid] = Lowered{each.target.start, now, original, each.boot, each.startTicks};
    }
    setLowered(std::move(lowered));
    co_return !answer->empty();
}

// A restore the kernel refuses leaves the process in the background band, so it stays in `lowered`.
QCoro::Task<> ProcessControl::restorePriority(std::vector<std::int32_t> pids) {
    QPointer<ProcessControl> self(this);
    auto asked = restoring(pids);
    if (asked.empty())
        co_return;
    auto giving = m_work.run<std::vector<Restoring>>(
        Kind::processes,
        [processes = m_services.processes, priority = m_services.priority, asked] {
            return restoreEach(*processes, *priority, asked);
        },
        processPatience);
    auto answer = co_await std::move(giving);
    if (self && answer)
        restored(*answer);
}

// A process that has ended, or whose pid another one has taken, has nothing left to restore.
std::vector<ProcessControl::Restoring> ProcessControl::restoreEach(const platform::Processes& processes,
                                                                   PriorityControl& priority,
                                                                   std::vector<Restoring> asked) {
    for (auto& each : asked) {
        const ProcessTarget& target = each.target;
        each.refused = alive(processes, target) && !Priority::restore(priority, target.pid, each.original) &&
                       alive(processes, target);
        if (!each.refused)
            continue;
        auto status = processes.status(target.pid);
        each.name =
            status ? status->name + " (" + std::to_string(target.pid) + ")" : std::to_string(target.pid);
    }
    return asked;
}

std::vector<ProcessControl::Restoring>
ProcessControl::restoring(const std::vector<std::int32_t>& pids) const {
    std::vector<Restoring> asked;
    for (auto pid : pids)
        if (auto entry = m_lowered.find(pid); entry != m_lowered.end())
            asked.push_back({{pid, entry->second.start}, entry->second.original, false, {}});
    return asked;
}

void ProcessControl::restored(const std::vector<Restoring>& answer) {
    auto lowered = m_lowered;
    std::vector<std::string> refused;
    for (const auto& each : answer) {
        auto entry = lowered.find(each.target.pid);
        if (entry == lowered.end() || entry->second.start != each.target.start)
            continue;
        if (!each.refused) {
            lowered.erase(entry);
            continue;
        }
        if (m_restoreRefused.insert(each.target.pid).second) {
            qCWarning(modelLog, "Linux refused to raise the priority of process %d again",
                      int(each.target.pid));
            refused.push_back(each.name);
        }
    }
    bool changed = lowered != m_lowered;
    setLowered(std::move(lowered));
    if (refused.empty())
        return;
    if (!changed)
        emit loweredChanged();
    bool one = refused.size() == 1;
    m_desktop.notify("Priority not restored",
                     joined(refused) + (one ? " still runs" : " still run") +
                         " at background priority: Linux refused to raise " + (one ? "it" : "them") +
                         " again. " + std::string(allowRestoreAdvice),
                     AppSection::processes);
}

// Quitting waits for it, a little while at most.
std::optional<std::string> ProcessControl::restoreAll() {
    std::vector<std::int32_t> pids;
    for (const auto& [pid, entry] : m_lowered)
        pids.push_back(pid);
    if (auto asked = restoring(pids); !asked.empty()) {
        auto answer = m_work.wait<std::vector<Restoring>>(
            Kind::processes,
            [processes = m_services.processes, priority = m_services.priority, asked] {
                return restoreEach(*processes, *priority, asked);
            },
            restoreLimit);
        if (answer)
            restored(*answer);
        else
            qCWarning(modelLog, "Restoring the lowered priorities took longer than %d s",
                      int(std::chrono::seconds(restoreLimit).count()));
    }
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

void ProcessControl::setLowered(std::map<std::int32_t, Lowered> value) {
    if (!replace(m_lowered, std::move(value)))
        return;
    std::erase_if(m_restoreRefused, [this](std::int32_t pid) { return !m_lowered.contains(pid); });
    saveLowered();
    emit loweredChanged();
}

// The set on disk follows every change without waiting out the delay, so that a run that ends without
// restoring, even killed, leaves it behind.
void ProcessControl::saveLowered() {
    m_saving.save(
        Written::lowered,
        [lowered = m_lowered](const Store& store) {
            return Store::Saved{LoweredFile::save(store.directory(), lowered), std::nullopt};
        },
        WriteBehind::Due::soon);
}

void ProcessControl::review(const Snapshot& latest) {
    auto review = Priority::review(m_lowered, latest.rows);
    restorePriority(review.restore);
    if (review.gone.empty())
        return;
    auto lowered = m_lowered;
    for (auto pid : review.gone)
        lowered.erase(pid);
    setLowered(std::move(lowered));
}

// Those whose pid now belongs to another process are left alone; the file keeps only what this run
// could not restore. The boot and the start in clock ticks tell the incarnation whatever the wall clock
// did since. An entry of an earlier version has only a start time worked out from the wall clock, which
// may have been slewed since, so the same process can come out a little apart from what the file says;
// a process that took over the pid would have started long after the one lowered.
void ProcessControl::restoreEarlierRun() {
    auto stored = LoweredFile::load(m_saving.store()->directory());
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
void ProcessControl::forceQuit(const std::vector<Line>& lines) {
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
        m_desktop.refuse("Demo mode quits no app.");
    askApps(m_work, m_services.runningApps, instancesOf(appRows), true);

    std::vector<ProcessTarget> others;
    for (auto pid : split.others)
        others.push_back({pid, starts[pid]});
    terminate(std::move(others), true);
}

} // namespace pelmora
