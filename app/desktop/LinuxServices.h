#pragma once

#include "app/desktop/ActivationSource.h"
#include "app/desktop/SessionWindows.h"
#include "app/model/AppModelServices.h"

namespace pelmora {

namespace linux_ {
class LinuxAppResolver;
}

// The model's services on this machine and desktop session: /proc and /sys, the desktop entries, the
// X server, the session bus, the kernel's pressure events, the system log and the autostart folder.
AppModelServices linuxServices(const Paths& paths, std::shared_ptr<Defaults> defaults);

// The app a process belongs to, as the resolver places it. For the process of a window
// (`showsWindows`), one started from a terminal is the app its traits name, as it shows windows.
AppLookup appLookup(std::shared_ptr<const platform::Processes> processes, std::shared_ptr<AppResolver> apps,
                    bool showsWindows = false);

// The source of activations that sees every window of the session. The log names it once it answers,
// and says why when it does not. On X11 it keeps `x11Windows` too, where given.
std::shared_ptr<AppActivations> sessionActivations(const SessionTraits& session,
                                                   std::shared_ptr<const platform::Processes> processes,
                                                   std::shared_ptr<linux_::LinuxAppResolver> apps,
                                                   std::shared_ptr<SessionWindows> x11Windows = nullptr);

// Where the windows of the session are learnt: on X11 from `x11Windows`, which the X11 source of
// activations keeps; under sway from its IPC. None elsewhere: other compositors tell no window's process.
std::shared_ptr<const platform::WindowList> sessionWindows(const SessionTraits& session,
                                                           std::shared_ptr<SessionWindows> x11Windows);

} // namespace pelmora
