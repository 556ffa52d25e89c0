#include "core/platform/linux/Displays.h"

#include <algorithm>

namespace pelmora::linux_::displays {

namespace {

bool digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string x11(std::string_view display) {
    // [protocol/][host]:number[.screen]
    auto colon = display.rfind(':');
    if (colon == std::string_view::npos)
        return {};
    auto host = display.substr(0, colon);
    auto number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (!digits(number))
        return {};
    if (host.starts_with("unix/"))
        host.remove_prefix(5);
    if (host == "unix")
        host = {};
    return std::string(host) + ":" + std::string(number);
}

std::string wayland(std::string_view display, std::string_view runtimeDir) {
    if (display.empty())
        return {};
    if (display.starts_with('/'))
        return std::string(display);
    while (runtimeDir.size() > 1 && runtimeDir.ends_with('/'))
        runtimeDir.remove_suffix(1);
    // Without a runtime folder the client finds no socket.
    if (!runtimeDir.starts_with('/'))
        return {};
    return std::string(runtimeDir) + (runtimeDir.ends_with('/') ? "" : "/") + std::string(display);
}

std::string x11Socket(std::string_view fileName) {
    if (!fileName.starts_with('X') || !digits(fileName.substr(1)))
        return {};
    return ":" + std::string(fileName.substr(1));
}

platform::ProcessSession fromEnvironment(std::string_view area) {
    std::string_view display;
    std::string_view waylandDisplay;
    std::string_view runtimeDir;
    while (!area.empty()) {
        auto end = area.find('\0');
        auto entry = area.substr(0, end);
        area = end == std::string_view::npos ? std::string_view() : area.substr(end + 1);
        // Where a variable is set twice, the first counts, as for getenv().
        for (auto [name, value] : {std::pair{std::string_view("DISPLAY="), &display},
                                   std::pair{std::string_view("WAYLAND_DISPLAY="), &waylandDisplay},
                                   std::pair{std::string_view("XDG_RUNTIME_DIR="), &runtimeDir}})
            if (entry.starts_with(name) && value->data() == nullptr)
                *value = entry.substr(name.size());
    }
    platform::ProcessSession session;
    session.x11Display = x11(display);
    session.waylandDisplay = wayland(waylandDisplay, runtimeDir);
    return session;
}

} // namespace pelmora::linux_::displays
