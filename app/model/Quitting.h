#pragma once

#include <chrono>
#include <functional>

namespace pelmora {

// Quitting ends within five seconds whatever peer hangs on the way out (the session bus, a compositor,
// the sync folder): every wait after quitting began ends by one deadline, and the rest of quitting (the
// threads joined, the windows closed) fits in what is left.
namespace Quitting {

using Clock = std::chrono::steady_clock;

// What the waits on the way out may take in all.
inline constexpr std::chrono::milliseconds patience{3000};

// Quitting began; the deadline counts from the first call. Safe from any thread.
void begin();
// Until when a wait on the way out may last: `patience` after quitting began, or from now while it has
// not.
Clock::time_point deadline();
// Waits until `done` holds or the deadline passes, looking every few milliseconds; gives done().
bool waitUntil(const std::function<bool()>& done);

} // namespace Quitting

} // namespace pelmora
