#pragma once

#include "core/store/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelmora::platform {

// What one sampling pass reads of a process.
struct ProcessStatus {
    std::int32_t ppid = 0;
    // Effective user id.
    std::uint32_t uid = 0;
    // The kernel's name of the process, perhaps cut short.
    std::string name;
    // What does not move of the process's start, whatever the wall clock does: the boot it runs in (the
    // kernel's boot id cut to 64 bits, 0 where the kernel does not name its boots) and its start in
    // clock ticks since that boot. With the pid they name one incarnation, in this run and the next.
    std::uint64_t boot = 0;
    std::uint64_t startTicks = 0;
    // When it started by the wall clock of this run: a step of the clock between two runs moves it.
    Date startTime;
    // User plus system time, in the kernel's ticks.
    std::uint64_t cpuTicks = 0;
    // Memory the process alone holds, in RAM or swapped out.
    std::uint64_t footprint = 0;
    // The part of the process's memory held compressed or swapped out.
    std::uint64_t compressed = 0;
    // What the process waited to read back from swap over its life.
    std::uint64_t swapIns = 0;
    // Tells the program the process runs: exec keeps pid and start time but changes this. 0 when the
    // kernel does not tell, and then only the executable's path shows an exec.
    std::uint64_t image = 0;
};

// The desktop session a process was started for, as far as it tells. Displays are named as
// DesktopSession names them, "" for none.
struct ProcessSession {
    std::string x11Display;
    std::string waylandDisplay;
    // The login session it runs in; "" when it is in none the system names.
    std::string login;

    bool operator==(const ProcessSession&) const = default;
};

// A process's memory as in ProcessStatus, with each anonymous page it shares (with the processes it was
// forked from or forked without exec, until one of them writes the page) divided among the processes
// that map it: summed over them, a shared page counts once.
struct ProportionalShare {
    std::uint64_t footprint = 0;
    std::uint64_t compressed = 0;

    bool operator==(const ProportionalShare&) const = default;
};

// Where a process runs among the system's services and which session it was started for; fixed for a
// program image.
struct ProcessPlacement {
    // Part of the desktop's own plumbing (the session's services, the user's service manager).
    bool desktopInfrastructure = false;
    // The user's service manager, which adopts the orphans of the session.
    bool serviceManager = false;
    // A service the user's service manager runs, or a process one of them started.
    bool userService = false;
    // Started by the session bus on demand, or by a process it started: the bus starts it again at the
    // next call for its name.
    bool busActivated = false;
    ProcessSession session;

    bool operator==(const ProcessPlacement&) const = default;
};

// The kernel's table of processes. Every call is quiet: what cannot be read gives the empty value.
// Implementations may be called from any thread.
class Processes {
public:
    virtual ~Processes() = default;

    // The pids of the machine's processes in the kernel's order, kernel threads left out; empty when they
    // cannot be listed.
    virtual std::vector<std::int32_t> pids() const = 0;
    // Nanoseconds per tick of ProcessStatus::cpuTicks.
    virtual double nanosPerTick() const = 0;
    // Nanoseconds the process's threads, ended ones included, have run: the scheduler's own count, so
    // it moves whenever any of them ran at all. None when the kernel does not tell or the process has
    // gone. Cheap enough to ask of every process on every pass.
    virtual std::optional<std::uint64_t> runTime(std::int32_t pid) const = 0;
    // None when the process has ended (a zombie counts as ended), is a kernel thread, or is refused.
    virtual std::optional<ProcessStatus> status(std::int32_t pid) const = 0;
    // The executable's path; empty when unreadable.
    virtual std::string executablePath(std::int32_t pid) const = 0;
    virtual std::optional<std::string> workingDirectory(std::int32_t pid) const = 0;
    // The argument vector, argv[0] first.
    virtual std::vector<std::string> arguments(std::int32_t pid) const = 0;
    // The environment the process was started with, as NAME=value strings.
    virtual std::vector<std::string> environment(std::int32_t pid) const = 0;
    // Local ports of the process's listening TCP sockets, IPv4 and IPv6, in no particular order.
    virtual std::vector<int> listeningPorts(std::int32_t pid) const = 0;
    virtual ProcessPlacement placement(std::int32_t pid) const = 0;
    // None when the kernel does not tell or the process has gone. Costly: the kernel walks the
    // process's page tables, in time that grows with its resident memory.
    virtual std::optional<ProportionalShare> proportionalShare(std::int32_t pid) const = 0;
};

} // namespace pelmora::platform
