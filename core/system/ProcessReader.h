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
class ProcessReader {
public:
    // The reader keeps a reference: processes must outlive it.
    explicit ProcessReader(const platform::Processes& processes);

    // Every readable process in the kernel's order. Forgets what it kept of processes not in the result.
    std::vector<ProcSample> readAll();
    // None when the process cannot be read.
    std::optional<ProcSample> read(std::int32_t pid);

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
        Date startTime;
        std::uint64_t image = 0;
        std::string path;
        std::vector<std::string> args;
        platform::ProcessPlacement placement;
        std::uint64_t peakFootprint = 0;
    };

    std::optional<ProcSample> sample(std::int32_t pid);
    Incarnation& incarnation(std::int32_t pid, const platform::ProcessStatus& status);
    std::int32_t reportedParent(std::int32_t ppid) const;

    const platform::Processes* m_processes;
    double m_nanosPerTick;
    std::unordered_map<std::int32_t, Incarnation> m_incarnations;
};

// The arguments and the environment of an argument area: argc as a 32-bit little-endian number, the
// executable path, NUL padding, argc NUL-ended arguments, then NAME=value strings up to an empty one.
std::pair<std::vector<std::string>, std::vector<std::string>> procStrings(std::string_view area);
std::vector<std::string> parseProcArgs(std::string_view area);
std::vector<std::string> parseProcEnv(std::string_view area);

} // namespace pelmora
