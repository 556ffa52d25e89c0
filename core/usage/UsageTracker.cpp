#include "core/usage/UsageTracker.h"

#include <algorithm>

namespace pelmora {

namespace {

// Percent of one core over dt seconds; 0 when the counter went backwards.
double percentOfCore(std::uint64_t before, std::uint64_t after, double dt) {
    if (after < before)
        return 0;
    return static_cast<double>(after - before) / (dt * 1e9) * 100;
}

} // namespace

void UsageTracker::noteActivation(const std::string& bundlePath, Date at) {
    m_lastActivation[bundlePath] = at;
}

void UsageTracker::noteDeparture(const std::string& bundlePath, Date at) {
    m_lastDeparture[bundlePath] = at;
}

std::vector<ProcRow> UsageTracker::update(const std::vector<ProcSample>& samples, Date now) {
    m_apps->beginPass();
    std::unordered_map<std::int32_t, Seen> next;
    next.reserve(samples.size());
    std::vector<ProcRow> rows;
    rows.reserve(samples.size());
    for (const auto& s : samples) {
        Seen entry;
        entry.startTime = s.startTime;
        entry.cpuTimeNanos = s.cpuTimeNanos;
        entry.perfTimeNanos = s.perfTimeNanos;
        entry.at = now;
        entry.firstSeen = now;
        entry.lastBusy = now;
        entry.windowStart = now;
        entry.windowCPUNanos = s.cpuTimeNanos;
        double cpuPercent = 0, perfPercent = 0;
        bool known = false;
        if (auto old = m_seen.find(s.pid); old != m_seen.end() && old->second.startTime == s.startTime) {
            const Seen& before = old->second;
            if (double dt = now - before.at; dt > 0) {
                cpuPercent = percentOfCore(before.cpuTimeNanos, s.cpuTimeNanos, dt);
                perfPercent = percentOfCore(before.perfTimeNanos, s.perfTimeNanos, dt);
            }
            entry.firstSeen = before.firstSeen;
            bool busy = cpuPercent > busyCPUPercent;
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
                entry.appBundlePath = before.appBundlePath;
                known = true;
            }
        }
        if (!known) {
            entry.executable = s.path;
            entry.appBundlePath = m_apps->bundlePath(s);
        }

        ProcRow row;
        row.sample = s;
        row.cpuPercent = cpuPercent;
        row.perfPercent = perfPercent;
        row.appBundlePath = entry.appBundlePath;
        if (!entry.appBundlePath) {
            row.unusedSince = entry.lastBusy;
        } else {
            const std::string& app = *entry.appBundlePath;
            if (!m_appsWatchedSince || app == m_inFront) {
                row.unusedSince = now;
            } else {
                row.unusedSince = std::max(entry.firstSeen, *m_appsWatchedSince);
                for (const auto* dates : {&m_lastActivation, &m_lastDeparture})
                    if (auto date = dates->find(app); date != dates->end())
                        row.unusedSince = std::max(row.unusedSince, date->second);
            }
            row.bundleID = bundleID(app);
        }
        rows.push_back(std::move(row));
        next[s.pid] = std::move(entry);
    }
    m_seen = std::move(next);
    return rows;
}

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
