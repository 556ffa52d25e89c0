#pragma once

#include "core/platform/Processes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelmora::platform {

// A display server of this machine: the display it serves, named as ProcessSession names displays.
struct DisplayServer {
    std::string display;
    std::int32_t pid = 0;

    bool operator==(const DisplayServer&) const = default;
};

// The processes the user's desktop session stands on, and the other sessions' display servers, as this
// machine names them. May be called from any thread.
class DesktopSession {
public:
    virtual ~DesktopSession() = default;

    // Pids of this program's session leader, the session bus, this session's display servers, the
    // compositor and the notification server, each while the process found in that place lives, in no
    // particular order; their ancestors are the caller's to find.
    virtual std::vector<std::int32_t> anchors() const = 0;
    // The servers listening for displays other than this session's.
    virtual std::vector<DisplayServer> otherDisplays() const = 0;
    // The session this program runs in.
    virtual ProcessSession own() const = 0;
};

} // namespace pelmora::platform
