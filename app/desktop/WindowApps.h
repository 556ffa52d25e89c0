#pragma once

#include "app/model/platform/AppActivations.h"
#include "core/platform/Processes.h"
#include "core/platform/linux/LinuxAppResolver.h"

#include <memory>
#include <string>

namespace pelmora {

// Names the app of a window from what a compositor tells of it: the process that owns the window when
// it says, else the app id the window gives itself, matched to a desktop entry. Main thread only.
class WindowApps {
public:
    // apps: the desktop entries app ids are matched to; none matches no app id.
    WindowApps(AppLookup lookup, std::shared_ptr<const platform::Processes> processes,
               std::shared_ptr<linux_::LinuxAppResolver> apps);

    // The window's process and app. Without a pid, the process is the most recently started one of
    // the app (0 when none of it runs). None when neither names anything.
    std::optional<ActiveApp> identify(std::optional<std::int32_t> pid, const std::string& appId);
    // The desktop entry an app id names, ".desktop" after it or not.
    std::optional<DesktopApp> entryFor(std::string appId);

private:
    std::optional<std::int32_t> newestProcessOf(const DesktopApp& app) const;

    AppLookup m_lookup;
    std::shared_ptr<const platform::Processes> m_processes;
    std::shared_ptr<linux_::LinuxAppResolver> m_apps;
};

} // namespace pelmora
