#include "app/desktop/WindowApps.h"

#include "app/model/jobs/Kind.h"

#include <QFutureWatcher>
#include <QThread>

#include <unistd.h>

#include <algorithm>

namespace pelmora {

namespace {

// Threads of its own: work that waits on the shared pool (a sync folder that hangs) never holds up
// naming. Never waited for: a name read from a stuck process is left behind when the program ends.
// Never destroyed, as its jobs may outlive every window.
jobs::Kind& naming() {
    static auto* kind = new jobs::Kind("naming the window in front", jobs::Threads::apart,
                                       {.atOnce = std::max(2, QThread::idealThreadCount()), .waiting = 256});
    return *kind;
}

} // namespace

class WindowApps::Answers : public QObject {
public:
    void add(QFuture<std::optional<ActiveApp>> future, Answer answer) {
        auto* watcher = new QFutureWatcher<std::optional<ActiveApp>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, &Answers::handOver);
        m_waiting.push_back({watcher, std::move(answer)});
        watcher->setFuture(std::move(future));
    }

private:
    // An answer that came early waits for those asked before it.
    void handOver() {
        while (!m_waiting.empty() && m_waiting.front().watcher->isFinished()) {
            auto [watcher, answer] = std::move(m_waiting.front());
            m_waiting.pop_front();
            // A job refused or failed names no app, which keeps every app counted in use.
            std::optional<ActiveApp> result;
            try {
                if (watcher->future().resultCount() > 0)
                    result = watcher->future().takeResult();
            } catch (const std::exception&) {
            }
            watcher->deleteLater();
            answer(std::move(result));
        }
    }

    struct Waiting {
        QFutureWatcher<std::optional<ActiveApp>>* watcher;
        Answer answer;
    };
    std::deque<Waiting> m_waiting;
};

WindowApps::WindowApps(AppLookup lookup, std::shared_ptr<const platform::Processes> processes,
                       std::shared_ptr<linux_::LinuxAppResolver> apps)
    : m_sources{std::move(lookup), std::move(processes), std::move(apps)},
      m_answers(std::make_shared<Answers>()) {}

void WindowApps::identify(std::optional<std::int32_t> pid, std::string appId, Answer answer) {
    // The work keeps its own copy of what it reads, however long a read takes.
    auto future = naming().run(
        [sources = m_sources, pid, appId = std::move(appId)] { return sources.identify(pid, appId); });
    m_answers->add(std::move(future), std::move(answer));
}

std::optional<ActiveApp> WindowApps::identifyNow(std::optional<std::int32_t> pid,
                                                 const std::string& appId) const {
    return m_sources.identify(pid, appId);
}

std::optional<DesktopApp> WindowApps::entryFor(std::string appId) const {
    return m_sources.entryFor(std::move(appId));
}

std::optional<ActiveApp> WindowApps::Sources::identify(std::optional<std::int32_t> pid,
                                                       const std::string& appId) const {
    if (pid && *pid > 0) {
        ActiveApp active{*pid, lookup ? lookup(*pid) : std::nullopt};
        // A program started from a terminal is no app by its process, but its window says which it is.
        if (!active.app && !appId.empty())
            active.app = entryFor(appId);
        return active;
    }
    auto app = appId.empty() ? std::nullopt : entryFor(appId);
    if (!app)
        return std::nullopt;
    return ActiveApp{newestProcessOf(*app).value_or(0), std::move(app)};
}

std::optional<DesktopApp> WindowApps::Sources::entryFor(std::string appId) const {
    if (appId.ends_with(".desktop"))
        appId.resize(appId.size() - std::string_view(".desktop").size());
    if (!apps || appId.find('/') != std::string::npos)
        return std::nullopt;
    auto bundlePath = apps->bundlePathForAppId(appId);
    auto info = bundlePath ? apps->app(*bundlePath) : std::nullopt;
    if (!info)
        return std::nullopt;
    return DesktopApp{*bundlePath, info->id};
}

std::optional<std::int32_t> WindowApps::Sources::newestProcessOf(const DesktopApp& app) const {
    if (!lookup || !processes)
        return std::nullopt;
    std::optional<std::int32_t> newest;
    Date newestStart;
    const uid_t self = ::getuid();
    for (std::int32_t pid : processes->pids()) {
        auto status = processes->status(pid);
        // Windows of the user's session are the user's.
        if (!status || status->uid != self || (newest && status->startTime <= newestStart))
            continue;
        auto owner = lookup(pid);
        if (owner && owner->bundleID == app.bundleID) {
            newest = pid;
            newestStart = status->startTime;
        }
    }
    return newest;
}

} // namespace pelmora
