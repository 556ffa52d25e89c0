#pragma once

#include "app/model/platform/Clock.h"
#include "app/model/sampling/Snapshot.h"
#include "core/model/ProjectRoots.h"
#include "core/platform/AppResolver.h"
#include "core/platform/DesktopSession.h"
#include "core/platform/Machine.h"
#include "core/platform/Processes.h"
#include "core/platform/Windows.h"
#include "core/system/ProcessReader.h"
#include "core/usage/UsageTracker.h"

#include "app/model/jobs/Kind.h"

#include <QFuture>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelmora {

// An app that came to the front, or left it, and when the desktop saw it.
struct AppSwitch {
    std::string bundlePath;
    Date at;
    // False when it left the front.
    bool arrived = true;

    bool operator==(const AppSwitch&) const = default;
};

// Reads processes and the machine off the window's thread, one sample after the other, and keeps what
// must last from one sample to the next: the tracker's memory of each process, the previous per-core
// counters and the caches of the reader and of the project roots. Only the sample under way touches them.
class Sampler {
public:
    struct Sources {
        std::shared_ptr<const platform::Processes> processes;
        std::shared_ptr<const platform::Machine> machine;
        std::shared_ptr<AppResolver> apps;
        std::shared_ptr<const Clock> clock;
        // Where the Claude Code roster is read and project roots are looked for.
        std::string home;
        CoreLayout layout;
        // What the desktop session stands on; none where nothing is known of it.
        std::shared_ptr<const platform::DesktopSession> session;
        // The windows the session shows, which make a program started from a terminal its app; none
        // where nothing tells them.
        std::shared_ptr<const platform::WindowList> windows = nullptr;
    };

    // Takes the first per-core reading now, so that the first sample measures the load since then.
    explicit Sampler(Sources sources);

    // Queues a sample. The switches are noted first, in order; `frontmost`, the bundle path of the
    // app in front, counts as used at the sample's date. `appsWatchedSince` is since when the app in front
    // is known, none while it is not (UsageTracker::watchApps). The future finishes off the window's
    // thread, with the snapshot, or with what the reading threw; samples still waiting when the sampler
    // goes are refused, and the one under way ends by itself.
    QFuture<Snapshot> sample(std::vector<AppSwitch> switches, std::optional<std::string> frontmost,
                             std::optional<Date> appsWatchedSince = Date::distantPast());

private:
    // What lasts from one sample to the next, held by the samples under way, which may outlive the sampler.
    struct State {
        explicit State(Sources sources);
        Snapshot pass(const std::vector<AppSwitch>& switches, const std::optional<std::string>& frontmost,
                      std::optional<Date> appsWatchedSince);

        Sources sources;
        ProcessReader reader;
        UsageTracker tracker;
        ProjectRoots roots;
        std::optional<std::vector<CPUTicks>> ticks;
    };

    std::shared_ptr<State> m_state;
    // Apart from the shared pool: reading a process's memory waits on the process, which may be stuck.
    // Samples come every few seconds, and a minute apart while no window is open: the thread stays between
    // them.
    jobs::Kind m_jobs{"taking a sample",
                      jobs::Threads::apart,
                      {.linger = std::chrono::minutes(2), .atOnce = 1, .waiting = 16}};
};

} // namespace pelmora
