#pragma once

#include "app/model/platform/Clock.h"
#include "app/model/platform/Wakeup.h"

#include <QCoroFuture>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace pelmora {

// Runs `work` on the shared thread pool; the future finishes there, with work's result.
template <class T>
QFuture<T> inBackground(std::function<T()> work) {
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

// The future's result, always handed over from the event loop: a caller that asks for work and awaits
// it runs on only after returning to the loop, however fast the work was.
template <class T>
QCoro::Task<T> delivered(QFuture<T> future) {
    auto wakeup = std::make_shared<Wakeup>();
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, [wakeup] { wakeup->wakeLater(); });
    watcher.setFuture(future);
    // Awaited calls are statements of their own (Polling.h).
    auto waiting = Wakeup::wait(wakeup, {});
    co_await std::move(waiting);
    co_return future.takeResult();
}

// The future's result, or none when it has not finished `seconds` after the call on `clock`. Giving up
// leaves the work running; its result is dropped.
template <class T>
QCoro::Task<std::optional<T>> within(QFuture<T> future, std::shared_ptr<Clock> clock, double seconds) {
    if (!future.isFinished()) {
        std::stop_source finished;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished,
                         [finished]() mutable { finished.request_stop(); });
        watcher.setFuture(future);
        auto sleeping = clock->sleep(seconds, 0, finished.get_token());
        co_await std::move(sleeping);
    }
    if (!future.isFinished() || future.resultCount() == 0)
        co_return std::nullopt;
    co_return future.result();
}

} // namespace pelmora
