#pragma once

#include "app/model/platform/DesktopApp.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pelmora {

// The process that owns the active window, and its app when it belongs to one.
struct ActiveApp {
    std::int32_t pid = 0;
    std::optional<DesktopApp> app;

    bool operator==(const ActiveApp&) const = default;
};

// Which app is in front, and notice each time another process comes to the front.
class AppActivations {
public:
    virtual ~AppActivations() = default;

    // None when no window is active or the session gives no way to know (Wayland without X11).
    virtual std::optional<ActiveApp> frontmost() const = 0;
    // Called on the main thread each time the active window passes to another process. Naming a window's
    // app takes a moment: the app in front at start is reported too when it is named after the handler
    // was set; one named before is not: read frontmost() for it.
    virtual void setActivationHandler(std::function<void(const ActiveApp&)> handler) = 0;
    // While nothing tells the app in front (the session gives no way, its source failed to start or
    // stopped answering): one line saying so, and what the user can do about it when anything; "" while
    // it can be known. No app is in front while it is not "".
    virtual std::string unknownBecause() const { return {}; }
    // Called on the main thread each time unknownBecause() changes, as when the source starts or stops
    // telling.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};

} // namespace pelmora
