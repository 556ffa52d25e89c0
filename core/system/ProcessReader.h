#pragma once

#include "core/model/ProcRow.h"
#include "core/model/ProcSample.h"
#include "core/platform/Processes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pelmora {

// Turns the kernel's processes into samples. It keeps what cannot change for an incarnation (pid and
// start time), so one reader belongs to one thread at a time; the static operations keep no state.
//
// A pass with a date reads in full only the processes that may have changed since their last full read:
// a process that has not run (its run time did not move) keeps its user, working folder, name, program
// and memory, except for pages swapped out meanwhile (the footprint stays, its compressed part grows) and
// its parent, which changes when the parent ends. So a full read also comes when the parent is no longer
// listed, and at least once a minute.
//
// A process forked without exec shares its parent's anonymous pages until one of them writes a page, and
// the kernel's status counts such a page in each of them. fork keeps the memory layout that exec draws
// anew, so processes listed with one image form a family that may share pages (a process joins once it
// has run forkSeconds, past the moment between a fork and its exec): their footprints are their
// proportional shares instead, so that a family's sum counts each page once. A share walks the
// process's page tables, so it is read when the process joins a family and again after shareSeconds,
// oldest first, as long as the pass has walked less than shareBytesPerPass of footprint; in between,
// what the status figures gained since the share was read counts whole (new pages are the process's
// own) and what they lost shrinks the share in proportion.
class ProcessReader {
public:
    // The longest a process's last full read is given again for, in seconds.
    static constexpr double refreshSeconds = 60;
    // How long a process's proportional share stands, and how much footprint a pass walks at most to
    // read shares again (those of processes new to a family are read all the same).
    static constexpr double shareSeconds = 60;
    static constexpr std::uint64_t shareBytesPerPass = std::uint64_t{256} << 20;
    static constexpr double forkSeconds = 1;

    // The reader keeps a reference: processes must outlive it.
    explicit ProcessReader(const platform::Processes& processes);

    // Every readable process in the kernel's order. Forgets what it kept of processes not in the result.
    // Without a date every process is read in full, and every share of a family read afresh.
    std::vector<ProcSample> readAll(std::optional<Date> now = std::nullopt);
    // None when the process cannot be read; always read in full. A process of the last pass's families
    // keeps the share that pass read.
    std::optional<ProcSample> read(std::int32_t pid);
    // Where a process of the last read runs and which session it was started for, as read for its
    // program image; none for a pid no read gave.
    const platform::ProcessPlacement* placement(std::int32_t pid) const;

    // NAME=value strings the process was started with; empty when unreadable.
    static std::vector<std::string> environment(const platform::Processes& processes, std::int32_t pid);
    // Ascending, each once; empty when unreadable.
    static std::vector<int> listeningPorts(const platform::Processes& processes, std::int32_t pid);
    // All descendants of a pid among the rows, depth first; never the pid itself, each pid once.
    static std::vector<std::int32_t> descendants(std::int32_t of, std::span<const ProcRow> in);

private:
    // What the reader keeps of one incarnation. exec keeps the pid and the start time, so the program
    // it runs, the executable's path, the arguments and the placement are kept per program image.
    struct Incarnation {
        // The last full read, its parent as the kernel told it; path and args stand for the program image.
        ProcSample sample;
        std::uint64_t image = 0;
        platform::ProcessPlacement placement;
        // The run time at the last full read, and when it was (moved back to spread the reads of a minute).
        std::optional<std::uint64_t> runTime;
        std::optional<Date> readAt;
        // The last listing that showed the pid.
        std::uint64_t listed = 0;
        // Read while the process is in a family: its share (none when unreadable), the status figures
        // of the same moment, and when (none in a pass without a date).
        struct Share {
            std::optional<platform::ProportionalShare> share;
            std::uint64_t footprint = 0;
            std::uint64_t compressed = 0;
            std::optional<Date> readAt;
        };
        std::optional<Share> share;
    };

    // Whether the last full read may be given again, its parent aside.
    bool unchanged(const Incarnation& known, const std::optional<std::uint64_t>& runTime, Date now) const;
    // The parent of a sample is still the one listed under its pid this pass.
    bool parentStands(const ProcSample& s) const;
    // Reads the process's files; runTime is what the pass asked before, now the pass's date if any.
    std::optional<ProcSample> fullRead(std::int32_t pid, std::optional<std::uint64_t> runTime,
                                       std::optional<Date> now);
    Incarnation& incarnation(std::int32_t pid, const platform::ProcessStatus& status);
    // Reads the shares of the pass's families that are due; forgets those of processes in none.
    void divideShared(const std::vector<Incarnation*>& known, std::optional<Date> now);
    void readShare(std::int32_t pid, Incarnation& known, std::optional<Date> now, bool first);
    // The memory figures of the sample as given: the share where it has one, and the peak of them.
    static void give(ProcSample& s, Incarnation& known);
    std::int32_t reportedParent(std::int32_t ppid) const;

    const platform::Processes* m_processes;
    double m_nanosPerTick;
    // Bound: the processes of the last listing; those it no longer shows are forgotten.
    std::unordered_map<std::int32_t, Incarnation> m_incarnations;
    std::uint64_t m_listings = 0;
    // Of one pass, kept for their room: how many processes show each image.
    std::unordered_map<std::uint64_t, std::uint32_t> m_images;
};

// The arguments and the environment of an argument area: argc as a 32-bit little-endian number, the
// executable path, NUL padding, argc NUL-ended arguments, then NAME=value strings up to an empty one.
std::pair<std::vector<std::string>, std::vector<std::string>> procStrings(std::string_view area);
std::vector<std::string> parseProcArgs(std::string_view area);
std::vector<std::string> parseProcEnv(std::string_view area);

} // namespace pelmora
