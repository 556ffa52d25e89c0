#pragma once

#include "core/platform/linux/Backend.h"

#include "core/platform/DesktopSession.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace pelmora::linux_ {

// Finds the session's servers by their sockets: each socket is connected to once and its listener's
// pid read from the kernel (SO_PEERCRED); the answer is kept while the socket and the process last.
class LinuxDesktopSession : public platform::DesktopSession {
public:
    struct Places {
        // D-Bus addresses, as in DBUS_SESSION_BUS_ADDRESS; empty for the runtime folder's "bus".
        std::string busAddress;
        // $XDG_RUNTIME_DIR: the session bus and the Wayland compositors listen there.
        std::filesystem::path runtimeDir;
        // Where X servers listen, one socket per display.
        std::filesystem::path x11Folder = "/tmp/.X11-unix";
    };

    explicit LinuxDesktopSession(Places places);
    // The places this process's environment names.
    static Places environmentPlaces();

    std::vector<std::int32_t> anchors() const override;

private:
    struct Known {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int32_t pid = 0;
    };

    // The pid listening on a socket file, or on an abstract socket when `abstract`; 0 when none.
    std::int32_t listener(const std::string& name, bool abstract) const;

    Places m_places;
    mutable std::mutex m_mutex;
    mutable std::map<std::string, Known> m_known;
};

} // namespace pelmora::linux_
