#pragma once

#include "app/desktop/StopSignal.h"
#include "app/desktop/WindowApps.h"
#include "app/model/platform/AppActivations.h"

#include <QObject>

#include <memory>
#include <string>
#include <thread>

namespace pelmora {

class X11Display;

// The frontmost app from the X server: the root window's _NET_ACTIVE_WINDOW, watched on a thread of
// its own, the owning process of that window, then the app lookup in the background. Without an X
// server, or while no X window is active, the frontmost app is unknown; once the connection to the X
// server is lost, it stays unknown.
class X11Activations final : public AppActivations {
public:
    // Build it on the main thread: that is where activations are delivered. `display` "" means $DISPLAY.
    explicit X11Activations(AppLookup lookup, const std::string& display = {});
    ~X11Activations() override;

    std::optional<ActiveApp> frontmost() const override { return m_frontmost; }
    void setActivationHandler(std::function<void(const ActiveApp&)> handler) override {
        m_handler = std::move(handler);
    }
    std::string unknownBecause() const override;
    void setChangeHandler(std::function<void()> handler) override { m_changed = std::move(handler); }

private:
    void watch(std::optional<std::int32_t> reported);
    // Names the window's process in the background, and tells of it once it is named.
    void changed(std::optional<std::int32_t> pid);
    void lost();

    WindowApps m_apps;
    std::optional<ActiveApp> m_frontmost;
    std::function<void(const ActiveApp&)> m_handler;
    std::function<void()> m_changed;
    bool m_lost = false;
    std::unique_ptr<X11Display> m_display;
    StopSignal m_stop;
    std::thread m_thread;
    // Receives the watcher's reports on the main thread.
    std::unique_ptr<QObject> m_receiver = std::make_unique<QObject>();
};

} // namespace pelmora
