/*
 * These tests check, from a table, which activation source chooseActivationSource picks for given
 * session traits, and check NoActivations, the object used when there is no source. Each case
 * lists the Wayland display, the X display, the session type, the desktop name, and two flags the
 * cases pair with KWin and GNOME Shell being named on the bus. Results are compared by
 * activationSourceName so a failure prints names.
 */
#include "app/desktop/ActivationSource.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

// what labels the case in the failure message.
struct SourceCase {
    const char* what;
    SessionTraits session;
    ActivationSource expected;
};

TEST(ActivationSource, TheSourceThatSeesEveryWindowOfTheSession) {
    // The cases show the rules. An "x11" session type picks X11 even when a Wayland display is
    // set. A Wayland source needs a Wayland display. The KWin flag or a KDE desktop gives kwin.
    // GNOME counts as a whole entry of a colon-separated name, as in "ubuntu:GNOME", but not
    // inside "GNOMEish". Any other Wayland session falls to wlroots.
    const SourceCase cases[] = {
        {"X11 session", {"", ":0", "x11", "XFCE", false, false}, ActivationSource::x11},
        {"Plasma on X11 reads X11", {"", ":0", "x11", "KDE", true, false}, ActivationSource::x11},
        {"GNOME on X11 reads X11", {"", ":1", "x11", "GNOME", false, true}, ActivationSource::x11},
        {"a nested Wayland compositor in an X11 session",
         {"wayland-1", ":0", "x11", "", false, false},
         ActivationSource::x11},
        {"no session type, only X", {"", ":0", "", "", false, false}, ActivationSource::x11},
        {"Plasma on Wayland", {"wayland-0", ":1", "wayland", "KDE", true, false}, ActivationSource::kwin},
        {"Plasma before KWin took its name",
         {"wayland-0", ":1", "wayland", "KDE", false, false},
         ActivationSource::kwin},
        {"KWin named on the bus only", {"wayland-0", "", "wayland", "", true, false}, ActivationSource::kwin},
        {"GNOME on Wayland",
         {"wayland-0", ":0", "wayland", "GNOME", false, true},
         ActivationSource::gnomeShell},
        {"Ubuntu's GNOME",
         {"wayland-0", ":0", "wayland", "ubuntu:GNOME", false, true},
         ActivationSource::gnomeShell},
        {"GNOME Shell named on the bus only",
         {"wayland-0", "", "wayland", "", false, true},
         ActivationSource::gnomeShell},
        {"a name that only contains GNOME",
         {"wayland-0", "", "wayland", "GNOMEish", false, false},
         ActivationSource::wlroots},
        {"sway", {"wayland-1", ":0", "wayland", "sway", false, false}, ActivationSource::wlroots},
        {"Hyprland without a session type",
         {"wayland-1", "", "", "Hyprland", false, false},
         ActivationSource::wlroots},
        {"Wayland session without a display to reach",
         {"", ":0", "wayland", "sway", false, false},
         ActivationSource::none},
        {"a text console", {"", "", "tty", "", false, false}, ActivationSource::none},
        {"nothing set", {}, ActivationSource::none},
    };
    // All cases run even after a failure; each message carries the case's label.
    for (const auto& c : cases)
        EXPECT_EQ(activationSourceName(chooseActivationSource(c.session)), activationSourceName(c.expected))
            << c.what;
}

TEST(ActivationSource, WithoutASourceTheAppInFrontIsUnknownAndSettingsSaysWhy) {
    // After a move handler is set, NoActivations reports no app in front and a non-empty reason,
    // and the handler is never called during these calls.
    NoActivations none;
    bool called = false;
    none.setMoveHandler([&](const FrontMove&) { called = true; });
    EXPECT_EQ(none.frontmost(), std::nullopt);
    EXPECT_FALSE(none.unknownBecause().empty());
    EXPECT_FALSE(called);
}

} // namespace
} // namespace pelmora
