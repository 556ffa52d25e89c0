#pragma once

#include "core/store/Date.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// One process as the kernel reports it at one moment. A process over time is pid plus startTime.
struct ProcSample {
    std::int32_t pid = 0;
    std::int32_t ppid = 0;
    std::uint32_t uid = 0;
    std::string name;
    std::string path;
    std::vector<std::string> args;
    std::optional<std::string> cwd;
    Date startTime;
    std::uint64_t footprint = 0;
    std::uint64_t compressed = 0;
    std::uint64_t cpuTimeNanos = 0;
    std::uint64_t perfTimeNanos = 0;
    std::uint64_t peakFootprint = 0;
    std::uint64_t swapIns = 0;
    // Part of the desktop's own plumbing (session services, the display server): treated like a
    // process under a system path. Linux has no path that says so, the reader learns it from cgroups.
    bool desktopInfrastructure = false;

    // The arguments joined by blanks; the path when the arguments are unreadable.
    std::string commandLine() const;
    // Under a system path of this platform, or part of the desktop's infrastructure.
    bool isSystem() const;

    bool operator==(const ProcSample&) const = default;

    // What a proposed rule matches the process by: the file name of the first later argument that is a
    // path and no option (the script an interpreter runs), else the name.
    std::string ruleMatch() const;
    // The bytes it holds in physical memory when its compressed part takes 1/ratio of its size there.
    std::uint64_t inRAM(double ratio) const;
};

// Folders whose executables belong to the operating system, tried in order as plain prefixes.
std::span<const std::string_view> linuxSystemPrefixes();
// The same table on macOS, where the system lives under /System, /usr, /bin, /sbin, /Library/Apple.
std::span<const std::string_view> macSystemPrefixes();
bool hasSystemPrefix(std::string_view path, std::span<const std::string_view> prefixes);

} // namespace pelmora
