#pragma once

#include "app/desktop/LinuxClock.h"
#include "app/desktop/ReportedActivations.h"
#include "app/desktop/SessionWindows.h"
#include "app/desktop/StopSignal.h"

#include <QObject>

#include <xcb/xcb.h>

#include <memory>
#include <string>
#include <thread>
#include <unordered_map>

namespace pelmora {

class X11Display;

// The frontmost app from the X server: the root window's _NET_ACTIVE_WINDOW, watched on a thread of
// its own, the owning process of that window, then the app lookup in the background. Only a window
// manager keeps that property, so it counts only while one runs that says it does; until one starts,
// after it ends, and while one runs that does not, the app in front is unknown. Without an X server, or
// once the connection to it is lost, it is unknown too. The same thread keeps the window manager's list
// of windows (_NET_CLIENT_LIST), with each window's process and class, for `windows`.
class X11Activations final : public ReportedActivations {
public:
    // Build it on the main thread: that is where activations are delivered. `display` "" means $DISPLAY.
    // A server that does not answer within answerMilliseconds leaves the app in front unknown. A window
    // whose process is no app by `lookup` is named by its class among `apps`' entries, where given.
    explicit X11Activations(AppLookup lookup, const std::string& display = {},
                            std::shared_ptr<const Clock> clock = std::make_shared<LinuxClock>(),
                            std::shared_ptr<SessionWindows> windows = nullptr,
                            std::shared_ptr<linux_::LinuxAppResolver> apps = nullptr);
    ~X11Activations() override;

    static constexpr int answerMilliseconds = 2000;

private:
    // What the watcher sees.
    struct View {
        // Whether a window manager tells the active window.
        bool told = false;
        // Whether it names one.
        bool active = false;
        // The process of the active window, when the server or the window names it.
        std::optional<std::int32_t> pid;
        // Its class, "" when it sets none.
        std::string appClass;
        bool operator==(const View&) const = default;
    };
    // The windows the window manager lists, by id, as told to `m_windows`.
    using Listed = std::unordered_map<xcb_window_t, platform::ShownWindow>;

    // The active window as the server has it now, when `told`.
    View look(bool told);
    static View lookAt(X11Display& display, bool told);
    void watch(View reported);
    void changed(const View& view, Date at);
    // Tells the windows the window manager lists now, reading only those not listed before; none
    // unless a window manager tells.
    void listWindows(bool told, Listed& listed);

    std::unique_ptr<X11Display> m_display;
    std::shared_ptr<SessionWindows> m_windows;
    StopSignal m_stop;
    std::thread m_thread;
    // Receives the watcher's reports on the main thread.
    std::unique_ptr<QObject> m_receiver = std::make_unique<QObject>();
};

} // namespace pelmora
