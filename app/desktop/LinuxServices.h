#pragma once

#include "app/desktop/ActivationSource.h"
#include "app/model/AppModelServices.h"

namespace pelmora {

namespace linux_ {
class LinuxAppResolver;
}

// The model's services on this machine and desktop session: /proc and /sys, the desktop entries, the
// X server, the session bus, the kernel's pressure events, the system log and the autostart folder.
AppModelServices linuxServices(const Paths& paths, std::shared_ptr<Defaults> defaults);

// The app a process belongs to, as the resolver places it.
AppLookup appLookup(std::shared_ptr<const platform::Processes> processes, std::shared_ptr<AppResolver> apps);

// The source of activations that sees every window of the session. The log names it once it answers,
// and says why when it does not.
std::shared_ptr<AppActivations> sessionActivations(const SessionTraits& session,
                                                   std::shared_ptr<const platform::Processes> processes,
                                                   std::shared_ptr<linux_::LinuxAppResolver> apps);

} // namespace pelmora
