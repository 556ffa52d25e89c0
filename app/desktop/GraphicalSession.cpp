#include "app/desktop/GraphicalSession.h"

#include "app/desktop/X11Display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace pelmora {

namespace {

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool waylandReachable() {
    std::string socketPath(environment("WAYLAND_DISPLAY"));
    if (socketPath.empty())
        return false;
    if (socketPath.front() != '/') {
        auto runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return false;
        socketPath = std::string(runtime) + "/" + socketPath;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool reached = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return reached;
}

} // namespace

bool graphicalSessionReachable() {
    // Qt's own platforms without a display server (offscreen, minimal, vnc) need none.
    auto platform = environment("QT_QPA_PLATFORM");
    if (!platform.empty() && !platform.starts_with("xcb") && !platform.starts_with("wayland"))
        return true;
    if (waylandReachable())
        return true;
    return !environment("DISPLAY").empty() && X11Display::connect("") != nullptr;
}

} // namespace pelmora
