#pragma once

#include "app/model/jobs/Kind.h"
#include "app/model/jobs/Outcome.h"
#include "app/model/platform/Clock.h"

#include <QCoroTask>
#include <QFuture>

#include <functional>
#include <memory>
#include <optional>

namespace pelmora {

// The kind of inBackground's jobs: short work on the shared pool (project probes, the service manager's
// list, listening ports, docker), half the pool's threads at most (two on a small machine) so that the
// rest stay free for other work.
jobs::Kind& backgroundJobs();

// Runs `work` on the shared thread pool; the future finishes there, with work's result.
template <class T>
QFuture<T> inBackground(std::function<T()> work) {
    return backgroundJobs().run(std::move(work));
}

// The future's result, always handed over from the event loop: a caller that asks for work and awaits
// it runs on only after returning to the loop, however fast the work was. A job that threw or was
// refused (and logged as such) gives an empty result.
template <class T>
QCoro::Task<T> delivered(QFuture<T> future) {
    // Awaited calls are statements of their own (Polling.h).
    auto waiting = jobs::outcome(std::move(future));
    auto outcome = co_await std::move(waiting);
    co_return outcome.value ? std::move(*outcome.value) : T{};
}

// The future's result, or none when it has not finished `seconds` after the call on `clock`, or gave
// none. Giving up leaves the work running; its result is dropped. Others may await the same future.
template <class T>
QCoro::Task<std::optional<T>> within(QFuture<T> future, std::shared_ptr<Clock> clock, double seconds) {
    auto waiting =
        jobs::outcome(std::move(future), {.clock = std::move(clock), .seconds = seconds, .shared = true});
    auto outcome = co_await std::move(waiting);
    co_return std::move(outcome.value);
}

} // namespace pelmora
