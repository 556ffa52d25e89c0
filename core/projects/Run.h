#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pelmora {

// How long a tool may run before it counts as hung.
inline constexpr std::chrono::milliseconds runTimeout{10'000};

// Runs the executable at that path (no PATH search, no shell) with the arguments and returns its whole
// standard output, invalid UTF-8 replaced by U+FFFD. None when it cannot start, exits with a non-zero
// status, dies of a signal or outlives the time-out; a tool that outlives it is killed with everything
// it started and reaped. Standard error goes to the null device. Blocks the calling thread.
std::optional<std::string> run(const std::string& executable, const std::vector<std::string>& args,
                               std::chrono::milliseconds timeout = runTimeout);

} // namespace pelmora
