// One top-level X window for the desktop tests. Prints the window id once it is mapped, then runs
// until the window manager asks it to close (WM_DELETE_WINDOW).
//   --claim-pid N       writes N as _NET_WM_PID (a wrong pid, as a sandboxed client would)
//   --no-pid            writes no _NET_WM_PID
//   --ignore-term       ignores SIGTERM, so only closing the window ends it
//   --class NAME        writes NAME as the window's class and instance (WM_CLASS)
//   --no-window         shows no window: prints "ready" and runs until it is ended
//   --window-manager    plays instead a window manager that names itself as EWMH asks but keeps no
//                       _NET_ACTIVE_WINDOW, taking over from the one that runs as `openbox --replace`
//                       does; prints its check window's id once it has, then runs until it is ended
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

static xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// ICCCM's manager selection: takes WM_Sn from the window manager that runs, which lets go of it and
// ends, then names itself on the root window.
static int playWindowManager() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c))
        return 1;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    xcb_window_t root = screens.data->root;
    xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_atom_t selection = atom(c, ("WM_S" + std::to_string(screenNumber)).c_str());
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    xcb_window_t previous = owner ? owner->owner : xcb_window_t(XCB_NONE);
    std::free(owner);
    if (previous != XCB_NONE) {
        std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, previous, XCB_CW_EVENT_MASK, &events);
    }
    xcb_set_selection_owner(c, window, selection, XCB_CURRENT_TIME);
    xcb_flush(c);
    // The previous one is gone once its selection window is; an error says it was gone already.
    while (previous != XCB_NONE) {
        xcb_generic_event_t* event = xcb_wait_for_event(c);
        if (!event)
            return 1;
        std::uint8_t type = event->response_type & 0x7f;
        if ((type == XCB_DESTROY_NOTIFY &&
             reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == previous) ||
            (event->response_type == 0 &&
             reinterpret_cast<xcb_generic_error_t*>(event)->resource_id == previous))
            previous = XCB_NONE;
        std::free(event);
    }
    xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    xcb_atom_t supported[] = {atom(c, "_NET_SUPPORTED"), check, atom(c, "_NET_WM_NAME")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, check, XCB_ATOM_WINDOW, 32, 1, &window);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, supported[2], atom(c, "UTF8_STRING"), 8, 8,
                        "stand-in");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, supported[0], XCB_ATOM_ATOM, 32, 3, supported);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, check, XCB_ATOM_WINDOW, 32, 1, &window);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::printf("%u\n", window);
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c))
        std::free(event);
    xcb_disconnect(c);
    return 0;
}

int main(int argc, char** argv) {
    bool writePid = true;
    std::string windowClass;
    std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--no-pid")
            writePid = false;
        else if (argument == "--claim-pid" && i + 1 < argc)
            pid = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (argument == "--ignore-term")
            std::signal(SIGTERM, SIG_IGN);
        else if (argument == "--window-manager")
            return playWindowManager();
        else if (argument == "--class" && i + 1 < argc)
            windowClass = argv[++i];
        else if (argument == "--no-window") {
            std::printf("ready\n");
            std::fflush(stdout);
            for (;;)
                ::pause();
        }
    }

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t window = xcb_generate_id(c);
    std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
    if (writePid)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                            1, &pid);
    if (!windowClass.empty()) {
        std::string value = windowClass + '\0' + windowClass + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(value.size()), value.data());
    }
    xcb_map_window(c, window);
    xcb_flush(c);

    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY) {
            std::printf("%u\n", window);
            std::fflush(stdout);
        } else if (type == XCB_CLIENT_MESSAGE) {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == protocols && message->data.data32[0] == deleteWindow) {
                std::free(event);
                break;
            }
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
