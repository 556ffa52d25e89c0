#pragma once

#include "core/platform/linux/Backend.h"

#include "core/platform/DesktopSession.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace pelmora::linux_ {

// Finds the servers by their sockets: each socket is connected to once and its listener's pid read from
// the kernel (SO_PEERCRED); the answer is kept while the socket and that process last.
//
// The credentials name the process that began to listen, which need not be the one serving: a daemon
// that forks once it listens (dbus-daemon --fork) leaves them naming its parent, which exits at once and
// whose pid may pass to any process later. So they name a server only while the process they named when
// first read lives (pid and start time) and, where its descriptors can be seen, holds a socket of that
// name.
class LinuxDesktopSession : public platform::DesktopSession {
public:
    struct Places {
        // D-Bus addresses, as in DBUS_SESSION_BUS_ADDRESS; empty for the runtime folder's "bus".
        std::string busAddress;
        // $XDG_RUNTIME_DIR: the session bus and the Wayland compositors listen there.
        std::filesystem::path runtimeDir;
        // Where X servers listen, one socket per display.
        std::filesystem::path x11Folder = "/tmp/.X11-unix";
        // This session's displays, as in DISPLAY and WAYLAND_DISPLAY; "" for none.
        std::string x11Display;
        std::string waylandDisplay;
        // The session's leader; 0 for this process's (getsid).
        std::int32_t sessionLeader = 0;
    };

    explicit LinuxDesktopSession(Places places);
    // The places this process's environment names.
    static Places environmentPlaces();

    std::vector<std::int32_t> anchors() const override;
    std::vector<platform::DisplayServer> otherDisplays() const override;
    // The login session is this process's own.
    platform::ProcessSession own() const override;

private:
    struct Known {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        // What the credentials named, and its start when it was found serving.
        std::int32_t pid = 0;
        std::optional<std::uint64_t> start;
    };

    // The pid serving a socket file, or an abstract socket when `abstract`; 0 when none.
    std::int32_t listener(const std::string& name, bool abstract) const;
    // Every display server listening in the X socket folder and the runtime folder.
    std::vector<platform::DisplayServer> displayServers() const;
    // Made once; the caller holds the mutex.
    const platform::ProcessSession& ownSession() const;

    Places m_places;
    // The session leader as found when this was made: its pid may pass to any process once it ends.
    std::int32_t m_leader = 0;
    std::optional<std::uint64_t> m_leaderStart;
    mutable std::mutex m_mutex;
    mutable std::map<std::string, Known> m_known;
    mutable std::optional<platform::ProcessSession> m_own;
};

} // namespace pelmora::linux_
