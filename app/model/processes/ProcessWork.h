#pragma once

#include "app/model/jobs/Background.h"
#include "app/model/jobs/Lane.h"
#include "app/model/platform/Clock.h"

#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QSemaphore>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pelmora {

// The model's work on processes and apps, which the main thread hands over so as to read nothing of
// /proc itself and to wait on no peer of the desktop. Each kind runs on a thread of its own, one job
// after the other in the order asked, so that a request goes out before the checks asked after it. A
// copy is the same worker: the tasks that wait on it keep one and may outlive the model.
class ProcessWork {
public:
    enum class Kind {
        // Signals, whether a process still runs, priority changes: reads of /proc that no process can
        // hold up.
        processes,
        // The desktop's apps: asking them to quit through the X server, reading their entries, opening
        // them.
        apps,
        // Reads that a stuck process may hold up for good: environments, the arguments of every process.
        stuck,
    };

    explicit ProcessWork(std::shared_ptr<Clock> clock)
        : m_shared(std::make_shared<Shared>(std::move(clock))) {}

    // Runs `work` after the work of its kind asked before it, and hands its result to the calling task
    // on the main thread; none when it has not come `patience` seconds after the call, and then the
    // result is dropped whenever the work ends. Awaited calls are statements of their own (Polling.h).
    template <class T>
    QCoro::Task<std::optional<T>> run(Kind kind, std::function<T()> work, double patience) const {
        auto shared = m_shared;
        ++shared->waiting;
        auto waiting = within(lane(kind).template run<T>(std::move(work)), shared->clock, patience);
        auto result = co_await std::move(waiting);
        came(*shared);
        co_return result;
    }

    // The same for work that hands over its results one after the other as it goes (QPromise::addResult):
    // those it handed over by the time it ended, or `patience` seconds after the call, in order.
    template <class T, jobs::Reporting<T> Work>
    QCoro::Task<std::vector<T>> gather(Kind kind, Work work, double patience) const {
        auto shared = m_shared;
        ++shared->waiting;
        QFuture<T> future = lane(kind).template run<T>(std::move(work));
        auto waiting = jobs::outcome(future, {.clock = shared->clock, .seconds = patience, .shared = true});
        co_await std::move(waiting);
        auto handed = jobs::handedOver(future);
        came(*shared);
        co_return handed;
    }

    // The same, blocking the calling thread until the result comes, `limit` at most: for start-up and
    // quitting, when the window is not there to answer.
    template <class T>
    std::optional<T> wait(Kind kind, std::function<T()> work, std::chrono::milliseconds limit) const {
        // QFuture has no wait with a limit.
        auto ended = std::make_shared<QSemaphore>();
        QFuture<T> future = lane(kind).template run<T>([ended, work = std::move(work)](QPromise<T>& promise) {
            // However the work ends, thrown included.
            struct Release {
                QSemaphore& ended;
                ~Release() { ended.release(); }
            } release{*ended};
            promise.addResult(work());
        });
        // A job refused is finished at once, and never runs.
        if (!future.isFinished() && !ended->tryAcquire(1, static_cast<int>(limit.count())))
            return std::nullopt;
        if (!future.isResultReadyAt(0))
            return std::nullopt;
        return future.resultAt(0);
    }

    // How many results the main thread still waits for.
    int waiting() const { return m_shared->waiting; }
    // Calls `handler` on the main thread once the last result waited for has come, before the task that
    // waited for it goes on; none cancels it.
    void whenIdle(std::function<void()> handler) const { m_shared->idle = std::move(handler); }

private:
    Lane& lane(Kind kind) const {
        switch (kind) {
        case Kind::processes:
            return m_shared->processes;
        case Kind::apps:
            return m_shared->apps;
        case Kind::stuck:
            break;
        }
        return m_shared->stuck;
    }

    struct Shared {
        explicit Shared(std::shared_ptr<Clock> clock) : clock(std::move(clock)) {}
        std::shared_ptr<Clock> clock;
        Lane processes;
        Lane apps;
        Lane stuck;
        // Main thread only.
        int waiting = 0;
        std::function<void()> idle;
    };
    // A result the main thread waited for came.
    static void came(Shared& shared) {
        if (--shared.waiting == 0 && shared.idle)
            std::exchange(shared.idle, {})();
    }

    std::shared_ptr<Shared> m_shared;
};

} // namespace pelmora
