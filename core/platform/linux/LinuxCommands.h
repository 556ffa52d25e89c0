#pragma once

#include "core/platform/linux/Backend.h"

#include "core/platform/Commands.h"

namespace pelmora::linux_ {

// Programs started with posix_spawn, a tool's output read through a pipe until it ends or its time is up.
class LinuxCommands : public platform::Commands {
public:
    explicit LinuxCommands(std::chrono::milliseconds timeout = platform::runTimeout) : m_timeout(timeout) {}

    std::optional<std::string> run(const std::string& executable,
                                   const std::vector<std::string>& args) const override;
    std::optional<std::int32_t> start(const ParkedCommand& command,
                                      const std::filesystem::path& log) const override;

private:
    std::chrono::milliseconds m_timeout;
};

} // namespace pelmora::linux_
