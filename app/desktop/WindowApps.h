#pragma once

#include "app/model/platform/AppActivations.h"
#include "core/platform/Processes.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pelmora {

// Names the app of a window from what a compositor tells of it: the process that owns the window when
// it says, else the app id the window gives itself, which names a desktop entry. Main thread only.
class WindowApps {
public:
    // applicationDirs: the folders of desktop entries, in their order of precedence.
    WindowApps(AppLookup lookup, std::shared_ptr<const platform::Processes> processes,
               std::vector<std::string> applicationDirs);

    // The window's process and app. Without a pid, the process is the most recently started one of
    // the app (0 when none of it runs). None when neither names anything.
    std::optional<ActiveApp> identify(std::optional<std::int32_t> pid, const std::string& appId);
    // The desktop entry an app id names: the entry of that id (".desktop" or not), else one whose
    // StartupWMClass it is; ids compare without regard to case, as X11 classes differ in it.
    std::optional<DesktopApp> entryFor(std::string appId);

private:
    std::optional<std::int32_t> newestProcessOf(const DesktopApp& app) const;

    AppLookup m_lookup;
    std::shared_ptr<const platform::Processes> m_processes;
    std::vector<std::string> m_applicationDirs;
    // Entries found so far by app id; an app id that names none is looked for again next time, as an
    // entry may have been installed since. Bound: one per desktop entry.
    std::map<std::string, DesktopApp> m_entries;
};

} // namespace pelmora
