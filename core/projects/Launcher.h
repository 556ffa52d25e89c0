#pragma once

#include "core/projects/ParkedCommand.h"

#include <cstdint>
#include <filesystem>
#include <optional>

// Starts the commands of a parked project again.
namespace pelmora::Launcher {

// Starts the command detached in a session of its own: in its folder, with exactly its environment,
// reading /dev/null and appending its output and errors to `log` (created 0644, with its folder).
// The pid, or none when it could not be started. The caller never waits for it.
std::optional<std::int32_t> start(const ParkedCommand& command, const std::filesystem::path& log);

} // namespace pelmora::Launcher
