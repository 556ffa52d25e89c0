#pragma once

#include "core/platform/Processes.h"
#include "core/platform/linux/UniqueFd.h"

#include <atomic>
#include <cstdint>
#include <memory>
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
// Each process listed keeps its /proc folder open, with its stat and status files and its cwd link, for
// as long as it lives: a pass then reads them again with pread and readlinkat instead of looking up,
// opening and closing two files and a link per process. An open folder pins its process, so a read through it
// fails once that process has gone and never reaches a new process under the same pid. When open files run
// short, the processes that keep none are read by path, as are single processes that no listing saw. Kernel
// threads keep nothing and are remembered by their folder, so that a pass reads nothing of them.
class LinuxProcesses : public platform::Processes {
public:
    // procRoot is where /proc is mounted; tests point it at a fixture tree with a boot time of their own.
    // Raises the limit of open files (raiseOpenFileLimit).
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

    // How many processes keep their files open now.
    std::size_t keptCount() const;

private:
    struct Kept {
        UniqueFd folder;
        UniqueFd stat;
        UniqueFd status;
        // The cwd link itself: reading it through this skips the lookup of its name, most of the cost.
        UniqueFd cwd;
        // Set once a read found the process reaped: its pid may already name another process.
        mutable std::atomic<bool> ended = false;
    };
    // What the listing learnt of an entry of /proc.
    struct Listed {
        std::uint64_t inode = 0;
        bool kernelThread = false;
        std::uint64_t seen = 0;
        // Shared with calls under way on other threads, which may outlast the entry.
        std::shared_ptr<const Kept> kept;
    };

    struct Entry {
        std::int32_t pid = 0;
        std::uint64_t inode = 0;
    };

    std::string file(std::int32_t pid, const char* name) const;
    // The numeric entries of the root in the kernel's order.
    std::vector<Entry> listRoot() const;
    std::shared_ptr<const Kept> keptOf(std::int32_t pid) const;
    // Opens /proc/PID and its stat; none when the process has gone. Keeps them, with status, when the
    // budget allows.
    std::optional<Listed> examine(std::int32_t pid, std::uint64_t inode) const;
    std::shared_ptr<const Kept> keep(UniqueFd folder, UniqueFd stat) const;
    // Gives up some kept files after the process ran out of descriptors; false when none were kept.
    bool releaseSome() const;
    bool releaseSomeLocked() const;
    // The content of a file of the process, or where its link points, through the kept folder while the
    // incarnation lives and by path otherwise.
    std::optional<std::string> readOf(std::int32_t pid, const char* name) const;
    std::optional<std::string> linkOf(std::int32_t pid, const char* name) const;

    std::string m_root;
    std::int64_t m_bootMicros;
    long m_ticksPerSecond;
    std::uint64_t m_pageSize;
    mutable std::mutex m_mutex;
    mutable UniqueFd m_rootFolder;
    mutable std::unordered_map<std::int32_t, Listed> m_listed;
    mutable std::uint64_t m_listings = 0;
    mutable std::size_t m_kept = 0;
    // Processes that may keep files, from the limit of open files; lowered when descriptors ran out.
    mutable std::size_t m_budget = 0;
    mutable std::size_t m_ceiling = SIZE_MAX;
    mutable std::uint64_t m_ceilingLimit = 0;
};

} // namespace pelmora::linux_
