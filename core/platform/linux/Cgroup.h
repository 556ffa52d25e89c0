#pragma once

#include "core/platform/linux/Backend.h"

#include <optional>
#include <string>
#include <string_view>

namespace pelmora::linux_ {

// Where a process sits in the unified cgroup hierarchy, as /proc/PID/cgroup tells.
struct CgroupPlacement {
    // The path of the "0::" line, e.g. "/user.slice/user-1000.slice/user@1000.service/app.slice/x.scope".
    std::string path;
    // The innermost ".scope" or ".service" component, or "" when there is none.
    std::string unit;
    // The component right below "user@UID.service" ("app.slice", "session.slice", "init.scope", ...),
    // or "" when the process is not under a user's service manager.
    std::string userManagerChild;

    bool underUserManager() const { return !userManagerChild.empty(); }
    // The user manager itself or the desktop's own session services.
    bool isDesktopInfrastructure() const;
    // A unit the user's service manager runs as a service, not an app launched through it.
    bool isUserService() const;
    // The login session whose scope ("session-N.scope", outside the user's service manager) holds the
    // process: "N"; "" for none.
    std::string loginSession() const;
};

// Parses the content of /proc/PID/cgroup; none when it has no unified ("0::") line.
std::optional<CgroupPlacement> parseCgroup(std::string_view content);

} // namespace pelmora::linux_
