#pragma once

#include "app/desktop/DesktopLog.h"
#include "app/model/platform/AppActivations.h"

#include <string>

namespace pelmora {

// Where the app in front is learnt.
enum class ActivationSource {
    // Nothing here tells: the app in front is unknown.
    none,
    // The X server's active window: every window of an X11 session.
    x11,
    // A script of Pelmora's inside KWin, on KDE Plasma's Wayland session.
    kwin,
    // The foreign-toplevel protocol of wlroots compositors (sway, Hyprland, river, labwc, Wayfire).
    wlroots,
    // Pelmora's extension inside GNOME Shell, on GNOME's Wayland session.
    gnomeShell,
};

const char* activationSourceName(ActivationSource source);

// What the session says about itself: its variables as set ("" when unset) and the compositors' names on
// the session bus.
struct SessionTraits {
    std::string waylandDisplay;
    std::string x11Display;
    std::string sessionType;
    // $XDG_CURRENT_DESKTOP, a colon-separated list.
    std::string currentDesktop;
    bool kwinOnBus = false;
    bool gnomeShellOnBus = false;

    // This process's environment and session bus.
    static SessionTraits current();
};

// The source that sees every window of the session: on Wayland the compositor's own (its Xwayland
// windows included), X11 only in an X11 session, since under Wayland it sees just the Xwayland windows.
ActivationSource chooseActivationSource(const SessionTraits& session);

// Settings' line for a session where no source works.
extern const char* const noActivationSource;
// Settings' line once the source stopped answering.
extern const char* const lostActivationSource;
// Settings' line for an X display whose window manager, if any runs, does not tell the active window.
extern const char* const noWindowManager;

// For a session where no source works: the app in front stays unknown, and Settings says why.
class NoActivations final : public AppActivations {
public:
    AppInFront inFront() const override {
        return AppInFront{AppInFront::State::unknown, noActivationSource, std::nullopt, {}};
    }
    void setMoveHandler(std::function<void(const FrontMove&)>) override {}
    void setChangeHandler(std::function<void()>) override {}
};

} // namespace pelmora
