#include "app/desktop/ActivationSource.h"

#include "app/desktop/BusNames.h"
#include "core/platform/linux/Environment.h"

#include <QDBusConnection>

#include <sstream>

namespace pelmora {

namespace {

bool names(const std::string& desktops, const std::string& desktop) {
    std::istringstream list(desktops);
    for (std::string name; std::getline(list, name, ':');)
        if (name == desktop)
            return true;
    return false;
}

} // namespace

const char* activationSourceName(ActivationSource source) {
    switch (source) {
    case ActivationSource::none:
        return "none";
    case ActivationSource::x11:
        return "X11";
    case ActivationSource::kwin:
        return "KWin";
    case ActivationSource::wlroots:
        return "wlroots";
    case ActivationSource::gnomeShell:
        return "GNOME Shell";
    }
    return "none";
}

SessionTraits SessionTraits::current() {
    namespace env = linux_::environment;
    SessionTraits session;
    session.waylandDisplay = env::value("WAYLAND_DISPLAY").value_or("");
    session.x11Display = env::value("DISPLAY").value_or("");
    session.sessionType = env::value("XDG_SESSION_TYPE").value_or("");
    session.currentDesktop = env::value("XDG_CURRENT_DESKTOP").value_or("");
    // Asked with a bound: a bus that hangs must not hold the start.
    QDBusConnection bus = QDBusConnection::sessionBus();
    session.kwinOnBus = nameHasOwner(bus, QStringLiteral("org.kde.KWin"));
    session.gnomeShellOnBus = nameHasOwner(bus, QStringLiteral("org.gnome.Shell"));
    return session;
}

ActivationSource chooseActivationSource(const SessionTraits& session) {
    // The session type is the login manager's word; without it a Wayland display makes it Wayland.
    bool wayland =
        session.sessionType == "wayland" || (session.sessionType != "x11" && !session.waylandDisplay.empty());
    if (!wayland)
        return session.x11Display.empty() ? ActivationSource::none : ActivationSource::x11;
    // The desktop's name first: at login the compositor may not have taken its bus name yet.
    if (names(session.currentDesktop, "KDE"))
        return ActivationSource::kwin;
    if (names(session.currentDesktop, "GNOME"))
        return ActivationSource::gnomeShell;
    if (session.kwinOnBus)
        return ActivationSource::kwin;
    if (session.gnomeShellOnBus)
        return ActivationSource::gnomeShell;
    return session.waylandDisplay.empty() ? ActivationSource::none : ActivationSource::wlroots;
}

const char* const noActivationSource =
    "This desktop does not tell Pelmora which app is in front: app rules do not act, and apps are not "
    "suggested for going unused.";

const char* const lostActivationSource =
    "The desktop stopped telling Pelmora which app is in front: app rules do not act, and apps are not "
    "suggested for going unused.";

const char* const noWindowManager =
    "No window manager tells Pelmora which window is in front: app rules do not act, and apps are not "
    "suggested for going unused.";

} // namespace pelmora
