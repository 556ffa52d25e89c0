#pragma once

#include "core/platform/linux/Backend.h"

#include "core/io/UniqueFd.h"
#include "core/platform/Processes.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pelmora::linux_ {

// When the machine booted, in microseconds since the Unix epoch: CLOCK_REALTIME minus CLOCK_BOOTTIME,
// worked out once per run so that a process's start time reads the same on every pass.
std::int64_t bootTimeMicros();

// Raises the soft limit of open files to the hard limit; done once per run, later calls do nothing.
void raiseOpenFileLimit();

// The kernel's processes as /proc shows them; calls may come from any thread.
//
// Nothing is kept open per process: each kept /proc file would hold a page of kernel buffer charged to
// the program, and a pass reads the files only of the processes that ran (runTime tells which). The two
// files of a status are opened through one folder, so that they are of one process. Kernel threads are
// remembered by their folder, so that a pass reads nothing of them.
class LinuxProcesses : public platform::Processes {
public:
    // procRoot is where /proc is mounted; tests point it at a fixture tree with a boot time of their own.
    // The boot is named by the root's sys/kernel/random/boot_id.
    // Raises the limit of open files (raiseOpenFileLimit).
    explicit LinuxProcesses(std::string procRoot = "/proc", std::int64_t bootMicros = bootTimeMicros());

    std::vector<std::int32_t> pids() const override;
    double nanosPerTick() const override;
    std::optional<std::uint64_t> runTime(std::int32_t pid) const override;
    std::optional<platform::ProcessStatus> status(std::int32_t pid) const override;
    std::string executablePath(std::int32_t pid) const override;
    std::optional<std::string> workingDirectory(std::int32_t pid) const override;
    std::vector<std::string> arguments(std::int32_t pid) const override;
    std::vector<std::string> environment(std::int32_t pid) const override;
    std::vector<int> listeningPorts(std::int32_t pid) const override;
    platform::ProcessPlacement placement(std::int32_t pid) const override;
    // From smaps_rollup: Pss_Anon and SwapPss (none before Linux 5.9, which has no Pss_Anon).
    std::optional<platform::ProportionalShare> proportionalShare(std::int32_t pid) const override;

private:
    // What the listing learnt of an entry of /proc.
    struct Listed {
        std::uint64_t inode = 0;
        std::uint64_t seen = 0;
        bool kernelThread = false;
    };

    struct Entry {
        std::int32_t pid = 0;
        std::uint64_t inode = 0;
    };

    std::string file(std::int32_t pid, const char* name) const;
    io::UniqueFd folderOf(std::int32_t pid) const;
    // The numeric entries of the root in the kernel's order.
    std::vector<Entry> listRoot() const;
    // Reads the stat of a listed folder; none when the process has gone.
    std::optional<Listed> examine(std::int32_t pid, std::uint64_t inode) const;
    std::optional<std::string> readOf(std::int32_t pid, const char* name) const;

    std::string m_root;
    std::int64_t m_bootMicros;
    // 0 when the kernel does not name its boot.
    std::uint64_t m_boot = 0;
    long m_ticksPerSecond;
    std::uint64_t m_pageSize;
    bool m_clocks;
    mutable std::mutex m_mutex;
    mutable io::UniqueFd m_rootFolder;
    mutable std::unordered_map<std::int32_t, Listed> m_listed;
    mutable std::uint64_t m_listings = 0;
};

} // namespace pelmora::linux_
