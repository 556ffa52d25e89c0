#include "app/desktop/WindowApps.h"

#include "core/io/Files.h"
#include "core/platform/linux/DesktopEntry.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>
#include <unistd.h>

namespace pelmora {

namespace {

bool sameId(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<DesktopApp> application(const std::string& file) {
    auto entry = linux_::loadDesktopEntry(file);
    auto id = linux_::desktopFileId(file);
    if (!entry || !entry->isApplication() || !id)
        return std::nullopt;
    return DesktopApp{file, *id};
}

} // namespace

WindowApps::WindowApps(AppLookup lookup, std::shared_ptr<const platform::Processes> processes,
                       std::vector<std::string> applicationDirs)
    : m_lookup(std::move(lookup)), m_processes(std::move(processes)),
      m_applicationDirs(std::move(applicationDirs)) {}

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
    if (appId.empty() || appId.find('/') != std::string::npos)
        return std::nullopt;
    if (auto known = m_entries.find(appId);
        known != m_entries.end() && std::filesystem::exists(known->second.bundlePath))
        return known->second;

    std::optional<DesktopApp> found;
    // The entry of that very id; one in a folder of higher precedence hides the others, even when it
    // is no application.
    bool named = false;
    for (const auto& dir : m_applicationDirs) {
        std::string file = dir + "/" + appId + ".desktop";
        if (std::error_code error; std::filesystem::exists(file, error)) {
            found = application(file);
            named = true;
            break;
        }
    }
    // Else the first entry, in order of precedence, whose id or window class it is.
    for (auto dir = m_applicationDirs.begin(); !named && !found && dir != m_applicationDirs.end(); ++dir) {
        std::error_code error;
        std::vector<std::string> files;
        for (std::filesystem::recursive_directory_iterator it(*dir, error), end; !error && it != end;
             it.increment(error))
            if (it->path().extension() == ".desktop")
                files.push_back(it->path().string());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            auto id = linux_::desktopFileId(file);
            auto text = io::readFile(file, linux_::desktopEntryLimit);
            auto group = text ? linux_::keyFileGroup(*text, "Desktop Entry") : std::nullopt;
            if (!id || !group)
                continue;
            auto wmClass = group->find("StartupWMClass");
            if (sameId(*id, appId) || (wmClass != group->end() && sameId(wmClass->second, appId))) {
                if ((found = application(file)))
                    break;
            }
        }
    }
    if (found)
        m_entries[appId] = *found;
    return found;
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
