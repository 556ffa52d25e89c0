#pragma once

#include "core/store/Date.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// One process as the kernel reports it at one moment. A process over time is pid plus startTime within
// one run; across runs, pid plus boot and startTicks, which a step of the wall clock does not move.
struct ProcSample {
    std::int32_t pid = 0;
    std::int32_t ppid = 0;
    std::uint32_t uid = 0;
    std::string name;
    std::string path;
    std::vector<std::string> args;
    std::optional<std::string> cwd;
    // As ProcessStatus has them.
    std::uint64_t boot = 0;
    std::uint64_t startTicks = 0;
    Date startTime;
    // For a process that shares pages with its fork relatives, its proportional share of them
    // (ProcessReader), so that the footprints of a group count each page once.
    std::uint64_t footprint = 0;
    std::uint64_t compressed = 0;
    std::uint64_t cpuTimeNanos = 0;
    std::uint64_t perfTimeNanos = 0;
    std::uint64_t peakFootprint = 0;
    std::uint64_t swapIns = 0;
    // Part of the desktop's own plumbing (session services, the display server): treated like a
    // process under a system path. Linux has no path that says so, the reader learns it from cgroups.
    bool desktopInfrastructure = false;
    // Runs in a service of the user's service manager, or was started by one; known from the same
    // cgroup, read once per program image.
    bool userService = false;
    // Started by the session bus on demand (or by what it started), known from the environment, read
    // once per program image.
    bool busActivated = false;
    // cpuTimeNanos is the scheduler's exact count rather than whole clock ticks, which the kernel hands
    // out by sampling and which may show a process that barely ran as busy for a moment.
    bool cpuTimeExact = false;

    // The arguments joined by blanks; the path when the arguments are unreadable.
    std::string commandLine() const;
    // Under a system path of this platform, or part of the desktop's infrastructure.
    bool isSystem() const;
    // The footprint with its compressed part counted at the compressor's ratio; never above the footprint.
    std::uint64_t inRAM(double ratio) const;
    // What names the process in proposed rules: the file name of the first argument after the program
    // that looks like a path (a script or server entry point), else the process name.
    std::string ruleMatch() const;

    bool operator==(const ProcSample&) const = default;
};

// Folders whose executables belong to the operating system, tried in order as plain prefixes.
std::span<const std::string_view> linuxSystemPrefixes();
// The same table on macOS, where the system lives under /System, /usr, /bin, /sbin, /Library/Apple.
std::span<const std::string_view> macSystemPrefixes();
bool hasSystemPrefix(std::string_view path, std::span<const std::string_view> prefixes);

} // namespace pelmora
