#pragma once

#include "core/model/ProcSample.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

// What the desktop tells about one app.
struct AppInfo {
    // The bundle identifier (on Linux the desktop file id without ".desktop").
    std::string id;
    std::string name;
    // An icon name of the icon theme or an absolute path, "" when the app names none.
    std::string icon;

    bool operator==(const AppInfo&) const = default;
};

// What a process's own traits tell of its app.
struct AppPlacement {
    // The app they name; none for a command.
    std::optional<std::string> bundlePath;
    // Started from a terminal: the device number of its controlling pseudo-terminal, or -1 where only
    // its unit tells (a terminal's shell scope); 0 for none. Such a process is its app only where it,
    // or what it started, shows windows.
    std::int32_t terminal = 0;
    // A service of the system or of the user's service manager, or the desktop's own plumbing: never
    // an app, whatever it shows and whoever started it.
    bool service = false;

    bool operator==(const AppPlacement&) const = default;
};

// Which app a process belongs to. An app is named by its bundle path (on Linux the path of its
// desktop file); a process that belongs to no app is a command.
class AppResolver {
public:
    virtual ~AppResolver() = default;

    // A sampling pass begins: what the resolver has indexed may be checked for changes once.
    virtual void beginPass() {}
    // The bundle path of the app the process belongs to; none for a command, and none for a process
    // started from a terminal.
    virtual std::optional<std::string> bundlePath(const ProcSample& process) = 0;
    // What the process's own traits tell, a terminal's process included.
    virtual AppPlacement placement(const ProcSample& process) { return {bundlePath(process), 0}; }
    // The app whose windows carry this Wayland app id or X11 window class; none when none does.
    virtual std::optional<std::string> bundlePathForAppId(std::string_view) { return std::nullopt; }
    // The app at a bundle path; none when there is none.
    virtual std::optional<AppInfo> app(const std::string& bundlePath) = 0;
    // Changes whenever what app() answers may have changed (the apps were indexed again), so that what
    // was learnt from it can be looked up again.
    virtual std::uint64_t generation() const { return 0; }
};

} // namespace pelmora
