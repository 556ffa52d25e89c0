#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pelmora::platform {

// A top-level window of the session: the process that shows it and the names it gives its app, most
// telling first (an X11 window's class then its instance, a Wayland window's app id).
struct ShownWindow {
    std::int32_t pid = 0;
    std::vector<std::string> appIds;

    bool operator==(const ShownWindow&) const = default;
};

// The windows the session shows, as its window manager or compositor tells them. May be asked from any
// thread.
class WindowList {
public:
    virtual ~WindowList() = default;
    // None while nothing tells them.
    virtual std::shared_ptr<const std::vector<ShownWindow>> windows() const = 0;
};

} // namespace pelmora::platform
