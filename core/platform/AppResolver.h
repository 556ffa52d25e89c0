#pragma once

#include "core/model/ProcSample.h"

#include <cstdint>
#include <optional>
#include <string>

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

// Which app a process belongs to. An app is named by its bundle path (on Linux the path of its
// desktop file); a process that belongs to no app is a command.
class AppResolver {
public:
    virtual ~AppResolver() = default;

    // A sampling pass begins: what the resolver has indexed may be checked for changes once.
    virtual void beginPass() {}
    // The bundle path of the app the process belongs to; none for a command.
    virtual std::optional<std::string> bundlePath(const ProcSample& process) = 0;
    // The app at a bundle path; none when there is none.
    virtual std::optional<AppInfo> app(const std::string& bundlePath) = 0;
    // Changes whenever what app() answers may have changed (the apps were indexed again), so that what
    // was learnt from it can be looked up again.
    virtual std::uint64_t generation() const { return 0; }
};

} // namespace pelmora
