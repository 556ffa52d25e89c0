#pragma once

#include "app/model/platform/Clock.h"
#include "app/model/platform/RunningApps.h"
#include "app/model/processes/ProcessWork.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <vector>

// g++ 12 may destroy the temporaries of a co_await expression twice. The model's coroutines therefore
// call a coroutine in a statement of its own and then await the task they keep:
//     auto polling = pollUntil(clock, rounds, done);
//     bool ended = co_await std::move(polling);
// A lambda that is itself a coroutine loses its captures when it goes, before the task ends: a check
// handed on is a lambda that returns the task of a coroutine given copies.

namespace pelmora {

// Checks `done` up to `rounds` times, sleeping half a second on the continuous clock after each check
// that fails, then once more after the last sleep; true as soon as a check holds. The sleeps suspend
// the calling task and an interrupted one counts as finished.
QCoro::Task<bool> pollUntil(std::shared_ptr<Clock> clock, int rounds,
                            std::function<QCoro::Task<bool>()> done);

// How long the model waits for work of each kind (ProcessWork): none of the checks and signals can be held
// up by a process, while the desktop may not answer.
inline constexpr double processPatience = 5;
inline constexpr double appPatience = 5;

// Whether every instance has ended, asked off the main thread; false when the answer does not come.
QCoro::Task<bool> allEnded(ProcessWork work, std::shared_ptr<RunningApps> apps,
                           std::vector<RunningApp> instances);

// Asks every instance to quit, then waits as pollUntil() does until all of them have ended; true when
// they did. The apps may ask the user to save, or refuse. The request is handed over before the call
// returns, the checks once it has gone out.
QCoro::Task<bool> quitAndWait(std::shared_ptr<Clock> clock, ProcessWork work,
                              std::shared_ptr<RunningApps> apps, std::vector<RunningApp> instances,
                              int rounds);

} // namespace pelmora
