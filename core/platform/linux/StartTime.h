#pragma once

#include "core/platform/linux/Backend.h"

#include "core/store/Date.h"

#include <cstdint>

namespace pelmora::linux_ {

// When a process started: its start in clock ticks since boot (/proc/PID/stat) after the boot time in
// microseconds since the Unix epoch, in whole microseconds so that it reads the same on every pass. A
// start too late for microseconds to hold saturates at the latest they can; ticksPerSecond is at least 1.
Date startTime(std::uint64_t startTicks, std::uint64_t ticksPerSecond, std::int64_t bootMicros);

} // namespace pelmora::linux_
