#pragma once

#include <cstdint>
#include <vector>

namespace pelmora::platform {

// The processes the user's desktop session stands on, as this machine names them.
class DesktopSession {
public:
    virtual ~DesktopSession() = default;

    // Pids of this program's session leader, the session bus, the display servers and the compositor,
    // in no particular order; their ancestors are the caller's to find. May be called from any thread.
    virtual std::vector<std::int32_t> anchors() const = 0;
};

} // namespace pelmora::platform
