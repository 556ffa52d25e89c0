#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmora {

// One connection to an X server with the window manager's (EWMH) atoms. Every call is a round trip.
class X11Display {
public:
    // "" connects to $DISPLAY. None when no X server can be reached.
    static std::unique_ptr<X11Display> connect(const std::string& name);
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    xcb_connection_t* connection() const { return m_ewmh.connection; }

    // Reports changes of the root window's properties as PropertyNotify events.
    void watchRoot();
    // Whether a window manager runs that says it keeps _NET_ACTIVE_WINDOW: the root's
    // _NET_SUPPORTING_WM_CHECK names a window that names itself the same way (the window of a window
    // manager that ended is gone with it), and the root's _NET_SUPPORTED lists _NET_ACTIVE_WINDOW.
    // After watchRoot(), what may change the answer comes as events that concernsWindowManager().
    bool windowManagerTellsActiveWindow();
    // Whether the event may tell that a window manager started, ended or was replaced.
    bool concernsWindowManager(const xcb_generic_event_t* event);
    // Whether the event tells that the active window may have changed.
    bool concernsActiveWindow(const xcb_generic_event_t* event) const;
    // Whether the event tells that windows came or went from the window manager's list.
    bool concernsClientList(const xcb_generic_event_t* event) const;
    // None when no window is active.
    std::optional<xcb_window_t> activeWindow();
    // The top-level windows the window manager manages.
    std::vector<xcb_window_t> clientList();
    // The process that owns a window's connection.
    std::optional<std::int32_t> windowPid(xcb_window_t window);
    // The names a window gives its app (WM_CLASS): its class, then its instance, those it sets.
    std::vector<std::string> windowClass(xcb_window_t window);
    // The window manager's and the compositing manager's processes, where the server tells them.
    std::vector<std::int32_t> windowManagerPids();
    // False once the connection has broken, as when the server has gone.
    bool connected() const { return !xcb_connection_has_error(connection()); }
    // Asks the window manager to close the window, as its close button would.
    void closeWindow(xcb_window_t window);

private:
    X11Display() = default;
    std::optional<std::int32_t> serverPid(xcb_window_t window);

    xcb_window_t root() const { return m_ewmh.screens[m_screen]->root; }

    xcb_ewmh_connection_t m_ewmh{};
    int m_screen = 0;
    bool m_resources = false;
    // The window manager's check window whose end is watched.
    xcb_window_t m_checkWindow = XCB_NONE;
};

} // namespace pelmora
