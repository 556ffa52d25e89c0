#pragma once

#include "core/platform/linux/Backend.h"

#include <cstdint>
#include <functional>

namespace pelmora::linux_ {

// Sends `signal` to the process with that pid once a pidfd holds it, and only when `isIt`, asked after
// that, confirms the pid still names the wanted process: the pidfd cannot follow the pid to a successor,
// so the process checked is the process signalled. False when nothing was sent.
bool signalPinned(std::int32_t pid, int signal, const std::function<bool()>& isIt);

} // namespace pelmora::linux_
