/*
 * Turns each pass of process samples into rows by comparing them with what the previous pass saw
 * of each pid. update builds one Seen entry per sample. When pid, start time and executable still
 * match, it carries forward the CPU counters, first-seen and last-busy dates, the busy window and
 * the resolver's placement. appsOf then gives each sample an app from its placement, its windows
 * or its chain of parents, caching resolver answers in m_windowApps and m_bundleIDs. Each row's
 * unused-since date follows from the app in front, m_appsWatchedSince and the dates noteActivation
 * and noteDeparture stored, and m_seen is then replaced by this pass's entries.
 */
#include "core/usage/UsageTracker.h"

#include <algorithm>
#include <set>
#include <utility>

namespace pelmora {

namespace {

// Percent of one core over dt seconds; 0 when the counter went backwards.
double percentOfCore(std::uint64_t before, std::uint64_t after, double dt) {
    if (after < before)
        return 0;
    // Counters are in nanoseconds and dt in seconds, so dt * 1e9 puts both in nanoseconds: 0.5e9
    // ns used over dt = 2 s gives 0.5e9 / 2e9 * 100 = 25 percent of one core.
    return static_cast<double>(after - before) / (dt * 1e9) * 100;
}

} // namespace

// Stores whichever date is noted last, even one earlier than the date it replaces.
void UsageTracker::noteActivation(const std::string& bundlePath, Date at) {
    m_lastActivation[bundlePath] = at;
}

void UsageTracker::noteDeparture(const std::string& bundlePath, Date at) {
    m_lastDeparture[bundlePath] = at;
}

std::vector<ProcRow> UsageTracker::update(const std::vector<ProcSample>& samples, Date now) {
    m_apps->beginPass();
    // entries, rows and samples share indices throughout update, and appsOf reads and updates
    // entries by the same index.
    std::vector<Seen> entries(samples.size());
    std::vector<ProcRow> rows(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto& s = samples[i];
        Seen& entry = entries[i];
        entry.startTime = s.startTime;
        entry.cpuTimeNanos = s.cpuTimeNanos;
        entry.perfTimeNanos = s.perfTimeNanos;
        // Defaults for an incarnation not seen before: it counts as first seen and busy now, and
        // its busy window starts at its current CPU time.
        entry.at = now;
        entry.firstSeen = now;
        entry.lastBusy = now;
        entry.windowStart = now;
        entry.windowCPUNanos = s.cpuTimeNanos;
        double cpuPercent = 0, perfPercent = 0;
        bool known = false;
        // A pid reused by a process with another start time fails this test and is treated as new.
        if (auto old = m_seen.find(s.pid); old != m_seen.end() && old->second.startTime == s.startTime) {
            const Seen& before = old->second;
            // With no time elapsed, or a clock that moved back, both percents stay 0.
            if (double dt = now - before.at; dt > 0) {
                cpuPercent = percentOfCore(before.cpuTimeNanos, s.cpuTimeNanos, dt);
                perfPercent = percentOfCore(before.perfTimeNanos, s.perfTimeNanos, dt);
            }
            entry.firstSeen = before.firstSeen;
            bool busy = cpuPercent > busyCPUPercent;
            // Inexact CPU time is judged only over a whole window of at least busyWindowSeconds,
            // and between windows busy stays false, so lastBusy keeps its old date. For example,
            // 2e9 ns at the window's start and 2.24e9 ns 12 s later gives 0.24e9 / 12e9 * 100 = 2
            // percent, which is over the threshold, and a new window starts now.
            if (!s.cpuTimeExact) {
                busy = false;
                entry.windowStart = before.windowStart;
                entry.windowCPUNanos = before.windowCPUNanos;
                if (double window = now - before.windowStart; window >= busyWindowSeconds) {
                    busy = percentOfCore(before.windowCPUNanos, s.cpuTimeNanos, window) > busyCPUPercent;
                    entry.windowStart = now;
                    entry.windowCPUNanos = s.cpuTimeNanos;
                }
            }
            entry.lastBusy = busy ? now : before.lastBusy;
            // A process that calls exec keeps its pid and start time but may become another app.
            if (before.executable == s.path) {
                entry.executable = before.executable;
                entry.placement = before.placement;
                entry.showedWindows = before.showedWindows;
                known = true;
            }
        }
        // New incarnations, and ones whose executable changed, are placed anew; showedWindows then
        // stays at its false default, so windows shown under the old executable no longer count.
        if (!known) {
            entry.executable = s.path;
            entry.placement = m_apps->placement(s);
        }
        rows[i].sample = s;
        rows[i].cpuPercent = cpuPercent;
        rows[i].perfPercent = perfPercent;
    }

    // Must run before the entries move into next below, since it sets their showedWindows.
    auto apps = appsOf(samples, entries);
    std::unordered_map<std::int32_t, Seen> next;
    next.reserve(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ProcRow& row = rows[i];
        const Seen& entry = entries[i];
        row.appBundlePath = std::move(apps[i]);
        if (!row.appBundlePath) {
            // A process outside any app is unused since it last kept a core busy.
            row.unusedSince = entry.lastBusy;
        } else {
            const std::string& app = *row.appBundlePath;
            // While the app in front is unknown, every app counts as in use; so does the app in
            // front.
            if (!m_appsWatchedSince || app == m_inFront) {
                row.unusedSince = now;
            } else {
                // The latest of first sighting, start of watching, and the app's last activation
                // and departure: first seen at 100, watched since 50, activated at 300 and
                // departed at 400 gives 400.
                row.unusedSince = std::max(entry.firstSeen, *m_appsWatchedSince);
                for (const auto* dates : {&m_lastActivation, &m_lastDeparture})
                    if (auto date = dates->find(app); date != dates->end())
                        row.unusedSince = std::max(row.unusedSince, date->second);
            }
            row.bundleID = bundleID(app);
        }
        // Keyed by pid, so if two samples share a pid, the later one's entry remains.
        next[samples[i].pid] = std::move(entries[i]);
    }
    m_seen = std::move(next);
    return rows;
}

std::vector<std::optional<std::string>> UsageTracker::appsOf(const std::vector<ProcSample>& samples,
                                                             std::vector<Seen>& seen) {
    const std::size_t count = samples.size();
    // emplace keeps the first index when two samples share a pid.
    std::unordered_map<std::int32_t, std::size_t> byPid;
    byPid.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        byPid.emplace(samples[i].pid, i);
    // A process naming itself as its parent, or a parent outside this pass, ends a chain.
    auto parentOf = [&](std::size_t i) -> std::optional<std::size_t> {
        if (samples[i].ppid == samples[i].pid)
            return std::nullopt;
        auto parent = byPid.find(samples[i].ppid);
        return parent == byPid.end() ? std::nullopt : std::optional(parent->second);
    };

    // Resolver answers for window app ids are kept only while the resolver's generation stays the
    // same.
    if (auto generation = m_apps->generation(); generation != m_windowAppsGeneration) {
        m_windowApps.clear();
        m_windowAppsGeneration = generation;
    }
    // The app each process's windows name, and the processes whose trees show windows: those with
    // windows and every process above them. Ancestors are walked at most once each; a chain of parents
    // read at different moments may loop, and stops after as many steps as there are processes.
    std::vector<std::optional<std::string>> named(count);
    std::vector<char> windowed(count, 0);
    std::vector<char> inTree(count, 0);
    for (const auto& window : m_windows ? *m_windows : std::vector<platform::ShownWindow>{}) {
        auto at = byPid.find(window.pid);
        if (at == byPid.end())
            continue;
        std::size_t i = at->second;
        windowed[i] = 1;
        // The first app id that resolves to an app names the process; later ids and later windows
        // leave that name as it is.
        for (const auto& id : window.appIds) {
            if (named[i])
                break;
            named[i] = windowApp(id);
        }
        std::size_t steps = 0;
        for (std::optional<std::size_t> up = i; up && !inTree[*up] && steps++ < count; up = parentOf(*up))
            inTree[*up] = 1;
    }
    // Sticky: once a process, or one it started, has shown windows, the flag stays set for as long
    // as update carries its entry forward under the same executable.
    for (std::size_t i = 0; i < count; ++i)
        seen[i].showedWindows = seen[i].showedWindows || inTree[i];

    // The apps a terminal's processes turned out to be.
    std::set<std::pair<std::int32_t, std::string>> terminalApps;
    // Only processes that showed windows record a pair, so the other processes of that terminal
    // with the same bundle path also get that app below.
    for (const auto& entry : seen)
        if (const auto& placed = entry.placement;
            placed.terminal != 0 && placed.bundlePath && entry.showedWindows)
            terminalApps.emplace(placed.terminal, *placed.bundlePath);

    std::vector<std::optional<std::string>> apps(count);
    std::vector<char> followsParent(count, 0);
    // Services get no app and do not follow their parent. Otherwise the placement's app wins,
    // unless it came from a terminal and neither this process's tree nor another process of that
    // terminal with that app showed windows. Failing that, a named window of its own decides, and
    // else the parent does.
    for (std::size_t i = 0; i < count; ++i) {
        const auto& placed = seen[i].placement;
        if (placed.service)
            continue;
        if (placed.bundlePath && (placed.terminal == 0 || seen[i].showedWindows ||
                                  terminalApps.contains({placed.terminal, *placed.bundlePath})))
            apps[i] = placed.bundlePath;
        else if (windowed[i] && named[i])
            apps[i] = named[i];
        else
            followsParent[i] = 1;
    }
    // A process joins its parent's app unless a terminal of its own (a shell in a terminal app) or
    // another user sets it apart.
    auto joins = [&](std::size_t child, std::size_t parent) {
        std::int32_t terminal = seen[child].placement.terminal;
        return samples[child].uid == samples[parent].uid &&
               (terminal == 0 || terminal == seen[parent].placement.terminal) &&
               !seen[parent].placement.service;
    };
    std::vector<std::size_t> chain;
    // Walks up from each process still following its parent until it reaches a parent it does not
    // join or one already decided. That parent's app, or none when the walk broke off, goes to the
    // whole chain. For example, with A placed in app X, B a child of A and C a child of B, the
    // walk from C collects C and B, and both get X.
    for (std::size_t i = 0; i < count; ++i) {
        if (!followsParent[i])
            continue;
        chain.assign(1, i);
        std::optional<std::string> app;
        // The size bound ends a loop among parents read at different moments; the chain then gets
        // no app.
        for (std::size_t at = i; chain.size() <= count;) {
            auto parent = parentOf(at);
            if (!parent || !joins(at, *parent))
                break;
            if (!followsParent[*parent]) {
                app = apps[*parent];
                break;
            }
            at = *parent;
            chain.push_back(at);
        }
        for (auto member : chain) {
            apps[member] = app;
            // Cleared so that later walks reaching a member stop there and take its app.
            followsParent[member] = 0;
        }
    }
    return apps;
}

// Absent answers are cached too, so an id that names no app is asked of the resolver once per
// generation.
const std::optional<std::string>& UsageTracker::windowApp(const std::string& appId) {
    auto it = m_windowApps.find(appId);
    if (it == m_windowApps.end())
        it = m_windowApps.emplace(appId, m_apps->bundlePathForAppId(appId)).first;
    return it->second;
}

// m_bundleIDs is never cleared, so each bundle path is looked up once, an absent identifier
// included.
const std::optional<std::string>& UsageTracker::bundleID(const std::string& bundlePath) {
    auto it = m_bundleIDs.find(bundlePath);
    if (it == m_bundleIDs.end()) {
        std::optional<std::string> id;
        if (auto info = m_apps->app(bundlePath))
            id = info->id;
        it = m_bundleIDs.emplace(bundlePath, std::move(id)).first;
    }
    return it->second;
}

} // namespace pelmora
