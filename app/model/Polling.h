#pragma once

#include "app/model/platform/Clock.h"
#include "app/model/platform/RunningApps.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <vector>

// g++ 12 may destroy the temporaries of a co_await expression twice. The model's coroutines therefore
// call a coroutine in a statement of its own and then await the task they keep:
//     auto polling = pollUntil(clock, rounds, done);
//     bool ended = co_await std::move(polling);

namespace pelmora {

// Checks `done` up to `rounds` times, sleeping half a second on the continuous clock after each check
// that fails, then once more after the last sleep; true as soon as a check holds. The sleeps suspend
// the calling task and an interrupted one counts as finished.
QCoro::Task<bool> pollUntil(std::shared_ptr<Clock> clock, int rounds, std::function<bool()> done);

// Asks every instance to quit, then waits as pollUntil() does until all of them have ended; true when
// they did. The apps may ask the user to save, or refuse.
QCoro::Task<bool> quitAndWait(std::shared_ptr<Clock> clock, std::shared_ptr<RunningApps> apps,
                              std::vector<RunningApp> instances, int rounds);

} // namespace pelmora
