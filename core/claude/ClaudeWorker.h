#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pelmora {

// One running Claude Code session as its roster lists it.
struct ClaudeWorker {
    // The session's short id, its key in the roster (`short` is a C++ keyword).
    std::string shortID;
    std::optional<std::string> name;
    std::optional<std::string> cwd;
    std::int32_t hostPID = 0;
    std::optional<std::int32_t> replPID;
    // Whether the session has a job state file, that is whether it ever received a prompt.
    bool hasPrompt = false;

    bool operator==(const ClaudeWorker&) const = default;
};

} // namespace pelmora
