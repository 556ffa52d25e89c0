#pragma once

#include "app/desktop/SessionBuses.h"
#include "app/desktop/X11Display.h"
#include "core/platform/linux/LinuxDesktopSession.h"

#include <memory>
#include <mutex>
#include <string>

namespace pelmora {

// The session's servers found by their sockets, together with the window manager and compositor the
// session's X server names and the bus daemons the buses name.
class SessionAnchors : public platform::DesktopSession {
public:
    explicit SessionAnchors(linux_::LinuxDesktopSession::Places places);

    std::vector<std::int32_t> anchors() const override;
    std::vector<platform::DisplayServer> otherDisplays() const override { return m_sockets.otherDisplays(); }
    platform::ProcessSession own() const override { return m_sockets.own(); }

private:
    linux_::LinuxDesktopSession m_sockets;
    std::string m_display;
    mutable std::mutex m_mutex;
    // Kept between calls, and made again once broken.
    mutable std::unique_ptr<X11Display> m_x11;
    mutable SessionBuses m_buses;
};

} // namespace pelmora
