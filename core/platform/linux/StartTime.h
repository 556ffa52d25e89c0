#pragma once

#include "core/platform/linux/Backend.h"

#include "core/store/Date.h"

#include <cstdint>
#include <string_view>

namespace pelmora::linux_ {

// When a process started: its start in clock ticks since boot (/proc/PID/stat) after the boot time in
// microseconds since the Unix epoch, in whole microseconds so that it reads the same on every pass. A
// start too late for microseconds to hold saturates at the latest they can; ticksPerSecond is at least 1.
Date startTime(std::uint64_t startTicks, std::uint64_t ticksPerSecond, std::int64_t bootMicros);

// The boot time in microseconds since the Unix epoch from one reading of CLOCK_REALTIME minus
// CLOCK_BOOTTIME in nanoseconds, rounded to a whole tick of the kernel's count. The two clocks cannot be
// read at one instant, so each run reads a slightly other difference; rounded to a tick, every run of
// one boot gets the same boot time (unless the clock was set meanwhile), and a process shows the same
// start time from run to run. What names the process across runs is its boot and start in ticks, which
// no setting of the clock moves. ticksPerSecond is at least 1.
std::int64_t bootTimeOf(std::int64_t realMinusBootNanos, std::uint64_t ticksPerSecond);

// The boot a process runs in, from the kernel's boot id (/proc/sys/kernel/random/boot_id): its first 64
// bits, 0 when the text is not such an id. Random for each boot, unlike any date of it.
std::uint64_t bootOf(std::string_view bootId);

} // namespace pelmora::linux_
