#pragma once

#include "app/model/jobs/Kind.h"
#include "app/model/platform/Clock.h"
#include "app/model/platform/Wakeup.h"

#include <QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace pelmora::jobs {

// How a caller's wait for a job ended.
enum class Ending {
    // The job ended with its result.
    done,
    // It threw; `why` says what.
    failed,
    // It was never run; `why` says why.
    refused,
    // It had not ended within the time limit. It goes on by itself, and its result is dropped.
    late,
    // The receiver went first; the result is dropped.
    gone,
};

template <class T>
struct Outcome {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    Ending ending = Ending::done;
    // The result, when done.
    std::optional<Value> value;
    // What the job threw, or why it was refused.
    std::string why;
};

// How a caller waits for a job.
struct Wait {
    // The object the result is for: once it is gone, the wait ends as gone. None: the caller alone.
    const QObject* receiver = nullptr;
    // A time limit on `clock`, where the job may hang: the wait ends as late `seconds` after it began.
    std::shared_ptr<Clock> clock;
    double seconds = 0;
    // Others wait for the same future: its result is copied rather than taken.
    bool shared = false;
};

// What came of a finished job; a future canceled without an answer counts as failed.
template <class T>
Outcome<T> settled(QFuture<T> future, bool take) {
    Outcome<T> outcome;
    try {
        future.waitForFinished();
    } catch (const Refused& refused) {
        return {Ending::refused, std::nullopt, refused.what()};
    } catch (...) {
        return {Ending::failed, std::nullopt, describe(std::current_exception())};
    }
    if constexpr (std::is_void_v<T>) {
        if (!future.isCanceled())
            outcome.value.emplace();
    } else if (future.resultCount() > 0) {
        outcome.value = take ? future.takeResult() : future.result();
    }
    if (!outcome.value)
        return {Ending::failed, std::nullopt, "it ended without a result"};
    return outcome;
}

// What the job handed over by now, in order, however its wait ended: its result once it ended, and what
// it handed over as it went (Reporting). Nothing when it threw: its results go with it.
template <class T>
std::vector<T> handedOver(const QFuture<T>& future) {
    std::vector<T> handed;
    try {
        for (int i = 0, count = future.resultCount(); i < count; ++i)
            handed.push_back(future.resultAt(i));
    } catch (...) {
        handed.clear();
    }
    return handed;
}

// The job's outcome, always handed over from the event loop: a caller that asks for work and awaits it
// runs on only after returning to the loop, however fast the work was. Main thread only.
template <class T>
QCoro::Task<Outcome<T>> outcome(QFuture<T> future, Wait wait = {}) {
    std::stop_source over;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, [over]() mutable { over.request_stop(); });
    QPointer<const QObject> receiver(wait.receiver);
    if (receiver)
        QObject::connect(receiver, &QObject::destroyed, &watcher, [over]() mutable { over.request_stop(); });
    watcher.setFuture(future);
    // Awaited calls are statements of their own (Polling.h).
    if (wait.clock) {
        auto sleeping = wait.clock->sleep(wait.seconds, 0, over.get_token());
        co_await std::move(sleeping);
    } else {
        auto waiting = Wakeup::wait(std::make_shared<Wakeup>(), over.get_token());
        co_await std::move(waiting);
    }
    if (wait.receiver && !receiver)
        co_return Outcome<T>{Ending::gone, std::nullopt, {}};
    if (!future.isFinished())
        co_return Outcome<T>{Ending::late, std::nullopt, {}};
    co_return settled(future, !wait.shared);
}

} // namespace pelmora::jobs
