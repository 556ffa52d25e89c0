#include "app/desktop/WindowApps.h"

#include <unistd.h>

namespace pelmora {

WindowApps::WindowApps(AppLookup lookup, std::shared_ptr<const platform::Processes> processes,
                       std::shared_ptr<linux_::LinuxAppResolver> apps)
    : m_lookup(std::move(lookup)), m_processes(std::move(processes)), m_apps(std::move(apps)) {}

std::optional<ActiveApp> WindowApps::identify(std::optional<std::int32_t> pid, const std::string& appId) {
    if (pid && *pid > 0) {
        ActiveApp active{*pid, m_lookup ? m_lookup(*pid) : std::nullopt};
        // A program started from a terminal is no app by its process, but its window says which it is.
        if (!active.app && !appId.empty())
            active.app = entryFor(appId);
        return active;
    }
    auto app = appId.empty() ? std::nullopt : entryFor(appId);
    if (!app)
        return std::nullopt;
    return ActiveApp{newestProcessOf(*app).value_or(0), std::move(app)};
}

std::optional<DesktopApp> WindowApps::entryFor(std::string appId) {
    if (appId.ends_with(".desktop"))
        appId.resize(appId.size() - std::string_view(".desktop").size());
    if (!m_apps || appId.find('/') != std::string::npos)
        return std::nullopt;
    auto bundlePath = m_apps->bundlePathForAppId(appId);
    auto info = bundlePath ? m_apps->app(*bundlePath) : std::nullopt;
    if (!info)
        return std::nullopt;
    return DesktopApp{*bundlePath, info->id};
}

std::optional<std::int32_t> WindowApps::newestProcessOf(const DesktopApp& app) const {
    if (!m_lookup || !m_processes)
        return std::nullopt;
    std::optional<std::int32_t> newest;
    Date newestStart;
    const uid_t self = ::getuid();
    for (std::int32_t pid : m_processes->pids()) {
        auto status = m_processes->status(pid);
        // Windows of the user's session are the user's.
        if (!status || status->uid != self || (newest && status->startTime <= newestStart))
            continue;
        auto owner = m_lookup(pid);
        if (owner && owner->bundleID == app.bundleID) {
            newest = pid;
            newestStart = status->startTime;
        }
    }
    return newest;
}

} // namespace pelmora
