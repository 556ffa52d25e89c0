#pragma once

#include "core/platform/Processes.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pelmora::linux_ {

// When the machine booted, in microseconds since the Unix epoch: CLOCK_REALTIME minus CLOCK_BOOTTIME,
// worked out once per run so that a process's start time reads the same on every pass.
std::int64_t bootTimeMicros();

// The kernel's processes as /proc shows them. It remembers which entries of /proc are kernel threads,
// so that a pass reads nothing of them; calls may come from any thread.
class LinuxProcesses : public platform::Processes {
public:
    // procRoot is where /proc is mounted; tests point it at a fixture tree with a boot time of their own.
    explicit LinuxProcesses(std::string procRoot = "/proc", std::int64_t bootMicros = bootTimeMicros());

    std::vector<std::int32_t> pids() const override;
    double nanosPerTick() const override;
    std::optional<platform::ProcessStatus> status(std::int32_t pid) const override;
    std::string executablePath(std::int32_t pid) const override;
    std::optional<std::string> workingDirectory(std::int32_t pid) const override;
    std::vector<std::string> arguments(std::int32_t pid) const override;
    std::vector<std::string> environment(std::int32_t pid) const override;
    std::vector<int> listeningPorts(std::int32_t pid) const override;
    platform::ProcessPlacement placement(std::int32_t pid) const override;

private:
    // What the listing learnt of an entry of /proc.
    struct Listed {
        std::uint64_t inode = 0;
        bool kernelThread = false;
    };

    std::string file(std::int32_t pid, const char* name) const;

    std::string m_root;
    std::int64_t m_bootMicros;
    long m_ticksPerSecond;
    std::uint64_t m_pageSize;
    mutable std::mutex m_listedMutex;
    mutable std::unordered_map<std::int32_t, Listed> m_listed;
};

} // namespace pelmora::linux_
