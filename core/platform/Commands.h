#pragma once

#include "core/projects/ParkedCommand.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelmora::platform {

// How long a tool may run before it counts as hung.
inline constexpr std::chrono::milliseconds runTimeout{10'000};

// Other programs: the tools asked about projects (git, docker) and the commands of a parked project
// started again.
class Commands {
public:
    virtual ~Commands() = default;

    // Runs the executable at that path (no PATH search, no shell) with the arguments and returns its
    // whole standard output, invalid UTF-8 replaced by U+FFFD. None when it cannot start, exits with a
    // non-zero status, dies of a signal or outlives the time-out; a tool that outlives it is killed with
    // everything it started and reaped. Standard error goes to the null device. Blocks the calling
    // thread.
    virtual std::optional<std::string> run(const std::string& executable,
                                           const std::vector<std::string>& args) const = 0;

    // Starts the command detached in a session of its own: in its folder, with exactly its environment,
    // reading /dev/null and appending its output and errors to `log` (created 0644, with its folder).
    // The pid, or none when it could not be started. The caller collects it once it ends.
    virtual std::optional<std::int32_t> start(const ParkedCommand& command,
                                              const std::filesystem::path& log) const = 0;
};

} // namespace pelmora::platform
