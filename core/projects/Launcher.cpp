#include "core/projects/Launcher.h"

#include "core/platform/linux/Spawn.h"

#include <system_error>

namespace pelmora::Launcher {

std::optional<std::int32_t> start(const ParkedCommand& command, const std::filesystem::path& log) {
    // Its folder is part of the command: without one it would run in ours.
    if (command.cwd.empty())
        return std::nullopt;
    std::error_code ignored;
    std::filesystem::create_directories(log.parent_path(), ignored);

    linux_::SpawnOptions options;
    options.executable = command.executable;
    options.arguments = command.args;
    options.environment = command.env;
    options.workingDirectory = command.cwd;
    options.logFile = log.string();
    options.detach = linux_::SpawnOptions::Detach::session;
    auto pid = linux_::spawn(options);
    if (!pid)
        return std::nullopt;
    return *pid;
}

} // namespace pelmora::Launcher
