#pragma once

#include "app/model/AppModelServices.h"

namespace pelmora {

// The model's services on this machine and desktop session: /proc and /sys, the desktop entries, the
// X server, the session bus, the kernel's pressure events, the system log and the autostart folder.
AppModelServices linuxServices(const Paths& paths, std::shared_ptr<Defaults> defaults);

// The app a process belongs to, as the resolver places it.
AppLookup appLookup(std::shared_ptr<const platform::Processes> processes, std::shared_ptr<AppResolver> apps);

} // namespace pelmora
