#include "app/desktop/SessionAnchors.h"

#include <string_view>

namespace pelmora {

namespace {

// Where libdbus looks when the environment names no session bus.
std::string busAddress(const linux_::LinuxDesktopSession::Places& places) {
    if (!places.busAddress.empty() || places.runtimeDir.empty())
        return places.busAddress;
    std::string escaped;
    for (unsigned char c : (places.runtimeDir / "bus").string()) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::string_view("-_/.\\*").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            escaped += static_cast<char>(c);
        } else {
            constexpr const char* hex = "0123456789abcdef";
            escaped += {'%', hex[c >> 4], hex[c & 15]};
        }
    }
    return "unix:path=" + escaped;
}

} // namespace

SessionAnchors::SessionAnchors(linux_::LinuxDesktopSession::Places places)
    : m_sockets(places), m_display(places.x11Display), m_buses(busAddress(places)) {}

std::vector<std::int32_t> SessionAnchors::anchors() const {
    auto pids = m_sockets.anchors();
    std::lock_guard lock(m_mutex);
    // A session without an X display has no X window manager.
    if (!m_display.empty() && (!m_x11 || !m_x11->connected()))
        m_x11 = X11Display::connect(m_display);
    if (m_x11)
        for (auto pid : m_x11->windowManagerPids())
            pids.push_back(pid);
    for (auto pid : m_buses.pids())
        pids.push_back(pid);
    return pids;
}

} // namespace pelmora
