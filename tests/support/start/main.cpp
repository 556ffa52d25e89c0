// What the process reader takes of a process's start, in a program of its own, so that a test can run
// it under another wall clock: "pelmora_test_start PID" prints "BOOT TICKS SECONDS", the boot, the start
// in clock ticks since boot and the start time in seconds since 1970, as this run works them out.

#include "core/platform/linux/LinuxProcesses.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    pelmora::linux_::LinuxProcesses processes;
    auto status = processes.status(static_cast<std::int32_t>(std::atoi(argv[1])));
    if (!status)
        return 1;
    std::printf("%016llx %llu %.6f\n", static_cast<unsigned long long>(status->boot),
                static_cast<unsigned long long>(status->startTicks), status->startTime.unixSeconds());
    return 0;
}
