#pragma once

#include "core/platform/linux/Backend.h"

#include "core/store/Date.h"

#include <cstdint>

namespace pelmora::linux_ {

// When a process started: its start in clock ticks since boot (/proc/PID/stat) after the boot time in
// microseconds since the Unix epoch, in whole microseconds so that it reads the same on every pass. A
// start too late for microseconds to hold saturates at the latest they can; ticksPerSecond is at least 1.
Date startTime(std::uint64_t startTicks, std::uint64_t ticksPerSecond, std::int64_t bootMicros);

// The boot time in microseconds since the Unix epoch from one reading of CLOCK_REALTIME minus
// CLOCK_BOOTTIME in nanoseconds, rounded to a whole tick of the kernel's count. The two clocks cannot be
// read at one instant, so each run reads a slightly other difference; rounded to a tick, every run of
// one boot gets the same boot time (unless the clock was set meanwhile), and a process keeps its start
// time, and the keys made of it, from run to run. ticksPerSecond is at least 1.
std::int64_t bootTimeOf(std::int64_t realMinusBootNanos, std::uint64_t ticksPerSecond);

} // namespace pelmora::linux_
