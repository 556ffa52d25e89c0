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

#include <QFuture>
#include <QPromise>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

// Reads processes and the machine on a thread of its own, one sample after the other, and keeps what
// must last from one sample to the next: the tracker's memory of each process, the previous per-core
// counters and the caches of the reader and of the project roots. Only that thread touches them.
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
    // Finishes the samples already asked for, then ends the thread.
    ~Sampler();
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    // Queues a sample. The switches are noted first, in order; `frontmost`, the bundle path of the
    // app in front, counts as used at the sample's date. `appsWatchedSince` is since when the app in front
    // is known, none while it is not (UsageTracker::watchApps). The future finishes on the sampler's
    // thread.
    QFuture<Snapshot> sample(std::vector<AppSwitch> switches, std::optional<std::string> frontmost,
                             std::optional<Date> appsWatchedSince = Date::distantPast());

private:
    struct Request {
        std::vector<AppSwitch> switches;
        std::optional<std::string> frontmost;
        std::optional<Date> appsWatchedSince;
        QPromise<Snapshot> promise;
    };

    void run();
    Snapshot pass(const Request& request);

    Sources m_sources;
    ProcessReader m_reader;
    UsageTracker m_tracker;
    ProjectRoots m_roots;
    std::optional<std::vector<CPUTicks>> m_ticks;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Bound: the ticks under way, one at a time.
    std::deque<Request> m_queue;
    bool m_ending = false;
    std::thread m_thread;
};

} // namespace pelmora
