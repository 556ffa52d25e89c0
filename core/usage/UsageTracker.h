#pragma once

#include "core/model/ProcRow.h"
#include "core/platform/AppResolver.h"
#include "core/platform/Windows.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelmora {

// Turns each pass of samples into rows: CPU share since the previous pass, the app a process belongs
// to, and since when it is unused. A process belongs to the app its own traits name (AppResolver); one
// started from a terminal only once it, or what it started, shows windows, or another process of that
// terminal is that app; else to the app its windows name; else to its parent's app, unless it has a
// terminal its parent lacks, runs for another user or is a service: an app's helpers are the app's.
// An app is used from when it comes to the front until it leaves it (every app, while which is in front
// is unknown); any other process while it keeps more than busyCPUPercent of a core busy, measured
// between two passes when its CPU time is exact, else over at least busyWindowSeconds. Used from one
// thread at a time.
class UsageTracker {
public:
    static constexpr double busyCPUPercent = 1.0;
    // Whole clock ticks are handed out by sampling: over a short time one tick may stand for far more
    // than a process used.
    static constexpr double busyWindowSeconds = 10.0;

    // What the previous pass saw of one incarnation.
    struct Seen {
        Date startTime;
        std::uint64_t cpuTimeNanos = 0;
        std::uint64_t perfTimeNanos = 0;
        Date at;
        Date firstSeen;
        Date lastBusy;
        // Where the window that measures a process of inexact CPU time started, and its CPU time then.
        Date windowStart;
        std::uint64_t windowCPUNanos = 0;
        // What its own traits tell of its app, asked once for each executable it runs.
        std::string executable;
        AppPlacement placement;
        // It, or a process it started, showed windows while it ran that executable.
        bool showedWindows = false;

        bool operator==(const Seen&) const = default;
    };

    explicit UsageTracker(AppResolver& apps) : m_apps(&apps) {}

    // The app was activated (brought to the front) at a date; replaces an earlier activation.
    void noteActivation(const std::string& bundlePath, Date at);
    // The app left the front at a date; replaces an earlier departure.
    void noteDeparture(const std::string& bundlePath, Date at);
    // The app in front from now on, none when no app is: in use at every pass until it leaves.
    void setInFront(std::optional<std::string> bundlePath) { m_inFront = std::move(bundlePath); }
    // Since when the app in front is known, none while it is not. While it is not, every app counts as
    // in use; once it is, an app counts as unused from no earlier than that date.
    void watchApps(std::optional<Date> since) { m_appsWatchedSince = since; }
    // The windows the session shows from now on; none while nothing tells them.
    void setWindows(std::shared_ptr<const std::vector<platform::ShownWindow>> windows) {
        m_windows = std::move(windows);
    }

    // One row per sample, in the order of the samples. Forgets every pid not in this pass.
    std::vector<ProcRow> update(const std::vector<ProcSample>& samples, Date now);

    const std::unordered_map<std::int32_t, Seen>& seen() const { return m_seen; }
    const std::unordered_map<std::string, Date>& lastActivation() const { return m_lastActivation; }
    // Bundle path to its identifier, an absent one included; read once per path for good.
    const std::unordered_map<std::string, std::optional<std::string>>& bundleIDs() const {
        return m_bundleIDs;
    }

private:
    const std::optional<std::string>& bundleID(const std::string& bundlePath);
    const std::optional<std::string>& windowApp(const std::string& appId);
    // The app of each sample, its entry in `seen` beside it; notes which showed windows.
    std::vector<std::optional<std::string>> appsOf(const std::vector<ProcSample>& samples,
                                                   std::vector<Seen>& seen);

    AppResolver* m_apps;
    // Bound: the processes of the last pass.
    std::unordered_map<std::int32_t, Seen> m_seen;
    std::optional<std::string> m_inFront;
    std::optional<Date> m_appsWatchedSince = Date::distantPast();
    // Bound, all three: one per app (a desktop entry) ever brought to the front or run.
    std::unordered_map<std::string, Date> m_lastActivation;
    std::unordered_map<std::string, Date> m_lastDeparture;
    std::unordered_map<std::string, std::optional<std::string>> m_bundleIDs;
    std::shared_ptr<const std::vector<platform::ShownWindow>> m_windows;
    // Bound: the app ids of the windows shown since the entries were last indexed.
    std::unordered_map<std::string, std::optional<std::string>> m_windowApps;
    std::uint64_t m_windowAppsGeneration = 0;
};

} // namespace pelmora
