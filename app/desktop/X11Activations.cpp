#include "app/desktop/X11Activations.h"

#include "app/desktop/ActivationSource.h"
#include "app/desktop/X11Display.h"

#include <QMetaObject>

#include <cerrno>
#include <cstdlib>
#include <poll.h>

namespace pelmora {

X11Activations::X11Activations(AppLookup lookup, const std::string& display)
    : m_apps(std::move(lookup), nullptr, nullptr), m_display(X11Display::connect(display)) {
    if (!m_display) {
        qCWarning(activationsLog) << "No X server to ask which app is in front";
        return;
    }
    logAnswered(ActivationSource::x11);
    m_display->watchRoot();
    std::optional<std::int32_t> pid;
    if (auto window = m_display->activeWindow())
        pid = m_display->windowPid(*window);
    changed(pid);
    m_thread = std::thread([this, pid] { watch(pid); });
}

X11Activations::~X11Activations() {
    if (m_thread.joinable()) {
        m_stop.raise();
        m_thread.join();
    }
    // Reports still queued for the main thread die with their receiver.
    m_receiver.reset();
}

std::string X11Activations::unknownBecause() const {
    if (!m_display)
        return noActivationSource;
    return m_lost ? lostActivationSource : std::string();
}

// Told in the order the windows came to the front; an answer that comes after the X server went away
// tells nothing.
void X11Activations::changed(std::optional<std::int32_t> pid) {
    m_apps.identify(pid, {}, [this](std::optional<ActiveApp> front) {
        if (m_lost)
            return;
        m_frontmost = std::move(front);
        if (m_frontmost && m_handler)
            m_handler(*m_frontmost);
    });
}

void X11Activations::lost() {
    qCWarning(activationsLog)
        << "Lost the connection to the X server: the app in front is unknown from now on";
    m_lost = true;
    m_frontmost.reset();
    if (m_changed)
        m_changed();
}

void X11Activations::watch(std::optional<std::int32_t> reported) {
    // Window managers clear the property for an instant between two windows; when it stays clear, no
    // X window is in front (under XWayland: a Wayland window is) and the frontmost app is unknown.
    constexpr int settleMilliseconds = 200;
    auto report = [&](std::optional<std::int32_t> pid) {
        if (pid == reported)
            return;
        reported = pid;
        QMetaObject::invokeMethod(
            m_receiver.get(), [this, pid] { changed(pid); }, Qt::QueuedConnection);
    };
    // Unless Pelmora ends it, the watch ends only when the X server stops answering.
    auto lose = [this] {
        QMetaObject::invokeMethod(
            m_receiver.get(), [this] { lost(); }, Qt::QueuedConnection);
    };
    xcb_connection_t* connection = m_display->connection();
    pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {m_stop.fd(), POLLIN, 0}};
    bool cleared = false;
    for (;;) {
        bool activeChanged = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == m_display->activeWindowAtom())
                activeChanged = true;
            std::free(event);
        }
        if (xcb_connection_has_error(connection)) {
            lose();
            return;
        }
        if (activeChanged) {
            auto window = m_display->activeWindow();
            cleared = !window;
            if (window)
                report(m_display->windowPid(*window));
            // Those round trips may have queued further events that poll() would not see.
            continue;
        }
        int ready = ::poll(fds, 2, cleared ? settleMilliseconds : -1);
        if (ready > 0 && fds[1].revents)
            return;
        if (ready < 0 && errno != EINTR) {
            lose();
            return;
        }
        if (ready == 0 && cleared) {
            cleared = false;
            report(std::nullopt);
        }
    }
}

} // namespace pelmora
