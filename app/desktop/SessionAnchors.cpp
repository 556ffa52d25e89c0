#include "app/desktop/SessionAnchors.h"

namespace pelmora {

SessionAnchors::SessionAnchors(linux_::LinuxDesktopSession::Places places, std::string display)
    : m_sockets(std::move(places)), m_display(std::move(display)) {}

std::vector<std::int32_t> SessionAnchors::anchors() const {
    auto pids = m_sockets.anchors();
    std::lock_guard lock(m_mutex);
    if (!m_x11 || !m_x11->connected())
        m_x11 = X11Display::connect(m_display);
    if (m_x11)
        for (auto pid : m_x11->windowManagerPids())
            pids.push_back(pid);
    return pids;
}

} // namespace pelmora
