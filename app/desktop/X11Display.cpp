/*
 * Connects to one X server and answers questions about its window manager and windows, each by a
 * round trip through the EWMH atoms loaded in connect(). connect() also checks whether the server
 * offers the X-Resource extension at version 1.2 or later; windowPid() then asks the server for a
 * window's process and falls back to the window's own _NET_WM_PID only when that fails.
 * windowManagerTellsActiveWindow() records the check window that concernsWindowManager() later
 * compares events against. Events about it arrive only after that call has set its mask, and
 * events about root properties only after watchRoot().
 */
#include "app/desktop/X11Display.h"

#include <xcb/res.h>

#include <algorithm>
#include <cstdlib>

namespace pelmora {

std::unique_ptr<X11Display> X11Display::connect(const std::string& name) {
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(name.empty() ? nullptr : name.c_str(), &screen);
    // xcb_connect returns a connection object even when it fails, so it is disconnected on this
    // path too.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    std::unique_ptr<X11Display> display(new X11Display);
    display->m_screen = screen;
    xcb_intern_atom_cookie_t* atoms = xcb_ewmh_init_atoms(connection, &display->m_ewmh);
    if (!xcb_ewmh_init_atoms_replies(&display->m_ewmh, atoms, nullptr)) {
        xcb_disconnect(connection);
        // Clearing the connection keeps the destructor, which returns early on a null connection,
        // from wiping and disconnecting a second time.
        display->m_ewmh.connection = nullptr;
        return nullptr;
    }
    if (const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_res_id);
        extension && extension->present) {
        // Client ids came with version 1.2 of the extension.
        xcb_res_query_version_reply_t* version =
            xcb_res_query_version_reply(connection, xcb_res_query_version(connection, 1, 2), nullptr);
        // Only a server reporting 1.2 or later turns this on: 1.1 or a missing reply leaves it
        // false, and serverPid() then answers nothing.
        display->m_resources = version && (version->server_major > 1 ||
                                           (version->server_major == 1 && version->server_minor >= 2));
        std::free(version);
    }
    return display;
}

X11Display::~X11Display() {
    if (!m_ewmh.connection)
        return;
    // The connection is read before the wipe, so the disconnect does not depend on what the wipe
    // leaves in the struct.
    xcb_connection_t* connection = m_ewmh.connection;
    xcb_ewmh_connection_wipe(&m_ewmh);
    xcb_disconnect(connection);
}

void X11Display::watchRoot() {
    // This sets only this client's mask on the root; each X client keeps its own mask per window.
    // Flushing sends the request without waiting for a reply.
    std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection(), root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection());
}

bool X11Display::windowManagerTellsActiveWindow() {
    xcb_window_t check = XCB_NONE;
    if (!xcb_ewmh_get_supporting_wm_check_reply(&m_ewmh, xcb_ewmh_get_supporting_wm_check(&m_ewmh, root()),
                                                &check, nullptr))
        check = XCB_NONE;
    if (check != m_checkWindow) {
        // Watched before it is read, so that it cannot end unheard in between. One already gone is not
        // remembered: its id may come back as the next window manager's.
        std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        // The checked request waits for the server, so a check window that is already destroyed
        // comes back as an error here rather than as a later event.
        xcb_generic_error_t* error =
            check == XCB_NONE
                ? nullptr
                : xcb_request_check(connection(), xcb_change_window_attributes_checked(
                                                      connection(), check, XCB_CW_EVENT_MASK, &mask));
        m_checkWindow = error ? XCB_NONE : check;
        std::free(error);
    }
    xcb_window_t named = XCB_NONE;
    // The check window must name itself in its own _NET_SUPPORTING_WM_CHECK. A root property left
    // behind by an ended window manager points at a gone window, or at a reused id that does not
    // name itself, and fails this test.
    if (m_checkWindow == XCB_NONE ||
        !xcb_ewmh_get_supporting_wm_check_reply(
            &m_ewmh, xcb_ewmh_get_supporting_wm_check(&m_ewmh, m_checkWindow), &named, nullptr) ||
        named != m_checkWindow)
        return false;
    xcb_ewmh_get_atoms_reply_t supported;
    if (!xcb_ewmh_get_supported_reply(&m_ewmh, xcb_ewmh_get_supported(&m_ewmh, m_screen), &supported,
                                      nullptr))
        return false;
    bool tells = std::find(supported.atoms, supported.atoms + supported.atoms_len,
                           m_ewmh._NET_ACTIVE_WINDOW) != supported.atoms + supported.atoms_len;
    xcb_ewmh_get_atoms_reply_wipe(&supported);
    return tells;
}

bool X11Display::concernsWindowManager(const xcb_generic_event_t* event) {
    // Masking off the top bit makes events sent by other clients through SendEvent count the same
    // as those the server generates.
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        return (notify->window == root() &&
                (notify->atom == m_ewmh._NET_SUPPORTING_WM_CHECK || notify->atom == m_ewmh._NET_SUPPORTED)) ||
               (notify->window == m_checkWindow && notify->atom == m_ewmh._NET_SUPPORTING_WM_CHECK);
    }
    // Destroy events reach this client only for the check window, because only it was given the
    // structure-notify mask.
    case XCB_DESTROY_NOTIFY:
        if (m_checkWindow == XCB_NONE ||
            reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window != m_checkWindow)
            return false;
        // Its id may come back as another client's window.
        m_checkWindow = XCB_NONE;
        return true;
    default:
        return false;
    }
}

bool X11Display::concernsActiveWindow(const xcb_generic_event_t* event) const {
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    return (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && notify->window == root() &&
           notify->atom == m_ewmh._NET_ACTIVE_WINDOW;
}

bool X11Display::concernsClientList(const xcb_generic_event_t* event) const {
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    return (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && notify->window == root() &&
           notify->atom == m_ewmh._NET_CLIENT_LIST;
}

// A missing property and a property holding None both give no window.
std::optional<xcb_window_t> X11Display::activeWindow() {
    xcb_window_t window = XCB_NONE;
    if (!xcb_ewmh_get_active_window_reply(&m_ewmh, xcb_ewmh_get_active_window(&m_ewmh, m_screen), &window,
                                          nullptr) ||
        window == XCB_NONE)
        return std::nullopt;
    return window;
}

std::vector<xcb_window_t> X11Display::clientList() {
    xcb_ewmh_get_windows_reply_t list;
    // A failed read gives an empty list, the same as a window manager that lists no windows.
    if (!xcb_ewmh_get_client_list_reply(&m_ewmh, xcb_ewmh_get_client_list(&m_ewmh, m_screen), &list, nullptr))
        return {};
    std::vector<xcb_window_t> windows(list.windows, list.windows + list.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&list);
    return windows;
}

std::optional<std::int32_t> X11Display::windowPid(xcb_window_t window) {
    // The server's answer comes first: _NET_WM_PID is whatever the client wrote, which is a pid of
    // another namespace for sandboxed apps and of another machine for remote ones.
    if (auto pid = serverPid(window))
        return pid;
    std::uint32_t pid = 0;
    // Zero and values above the largest int32 are refused, so the cast can never produce a
    // negative pid.
    if (xcb_ewmh_get_wm_pid_reply(&m_ewmh, xcb_ewmh_get_wm_pid(&m_ewmh, window), &pid, nullptr) && pid > 0 &&
        pid <= 0x7fffffff)
        return static_cast<std::int32_t>(pid);
    return std::nullopt;
}

std::vector<std::string> X11Display::windowClass(xcb_window_t window) {
    // Two strings, each ended by a NUL: the instance, then the class.
    constexpr std::uint32_t longest = 1024;
    // The length is counted in 32-bit units: 1024 / 4 = 256 units, and a longer WM_CLASS is cut at
    // 1024 bytes.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection(),
        xcb_get_property(connection(), 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, longest / 4),
        nullptr);
    if (!reply)
        return {};
    std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                      static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    std::vector<std::string> names;
    // For "xterm\0XTerm\0" the class "XTerm" comes first and the instance "xterm" second; for
    // "foo\0foo\0" only "foo" is kept. A value with no NUL at all yields just the instance.
    auto end = value.find('\0');
    std::string instance = value.substr(0, end);
    if (end != std::string::npos) {
        std::string rest = value.substr(end + 1);
        if (std::string name = rest.substr(0, rest.find('\0')); !name.empty())
            names.push_back(std::move(name));
    }
    if (!instance.empty() && (names.empty() || names.front() != instance))
        names.push_back(std::move(instance));
    return names;
}

std::optional<std::int32_t> X11Display::serverPid(xcb_window_t window) {
    if (!m_resources)
        return std::nullopt;
    xcb_res_client_id_spec_t spec;
    spec.client = window;
    spec.mask = XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID;
    xcb_res_query_client_ids_reply_t* reply = xcb_res_query_client_ids_reply(
        connection(), xcb_res_query_client_ids(connection(), 1, &spec), nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<std::int32_t> pid;
    // When several entries carry a pid, the last valid one wins.
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem; xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(it.data) >= 1) {
            std::uint32_t value = *xcb_res_client_id_value_value(it.data);
            if (value > 0 && value <= 0x7fffffff)
                pid = static_cast<std::int32_t>(value);
        }
    }
    std::free(reply);
    return pid;
}

std::vector<std::int32_t> X11Display::windowManagerPids() {
    std::vector<xcb_window_t> windows;
    xcb_window_t check = XCB_NONE;
    // The check window is read straight from the root here. Unlike
    // windowManagerTellsActiveWindow(), this does not test whether it names itself.
    if (xcb_ewmh_get_supporting_wm_check_reply(
            &m_ewmh, xcb_ewmh_get_supporting_wm_check(&m_ewmh, m_ewmh.screens[m_screen]->root), &check,
            nullptr) &&
        check != XCB_NONE)
        windows.push_back(check);
    // The compositing manager is whoever owns this screen's _NET_WM_CM_Sn selection.
    if (auto* owner = xcb_get_selection_owner_reply(
            connection(), xcb_get_selection_owner(connection(), m_ewmh._NET_WM_CM_Sn[m_screen]), nullptr)) {
        if (owner->owner != XCB_NONE)
            windows.push_back(owner->owner);
        std::free(owner);
    }
    std::vector<std::int32_t> pids;
    // Duplicates are not removed: a process that owns both windows appears twice, and a window
    // with no known pid adds nothing.
    for (auto window : windows)
        if (auto pid = windowPid(window))
            pids.push_back(*pid);
    return pids;
}

void X11Display::closeWindow(xcb_window_t window) {
    xcb_ewmh_request_close_window(&m_ewmh, m_screen, window, XCB_CURRENT_TIME,
                                  XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    // A round trip, so that the request has reached the server before the connection may close.
    std::free(xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr));
}

} // namespace pelmora
