#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pelmora {

// A desktop application as the desktop knows it: its entry file stands for the app's bundle.
struct DesktopApp {
    // Path of the .desktop file.
    std::string bundlePath;
    // The desktop file id, e.g. "org.gnome.Nautilus".
    std::string bundleID;

    bool operator==(const DesktopApp&) const = default;
};

// Which app a process belongs to; none for a command that is no app. It reads /proc: any thread may
// call it, several at a time.
using AppLookup = std::function<std::optional<DesktopApp>(std::int32_t pid)>;

} // namespace pelmora
