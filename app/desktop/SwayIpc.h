#pragma once

#include "core/platform/Windows.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelmora {

// The process of the window sway has focused, asked over sway's IPC socket ($SWAYSOCK), when that window
// is the app `appId` names (its Wayland app id, or its X11 class or instance under Xwayland). None when
// sway cannot be asked or focuses another window by now.
std::optional<std::int32_t> swayFocusedPid(const std::string& socketPath, const std::string& appId);

// The windows sway shows, each with its process and its app id (its X11 class and instance under
// Xwayland). None when sway cannot be asked.
std::optional<std::vector<platform::ShownWindow>> swayWindows(const std::string& socketPath);

// The windows sway shows, asked over its IPC socket each time: on the caller's thread, which waits for
// sway's answer (a couple of seconds at most when sway hangs).
class SwayWindows final : public platform::WindowList {
public:
    explicit SwayWindows(std::string socketPath) : m_socketPath(std::move(socketPath)) {}
    std::shared_ptr<const std::vector<platform::ShownWindow>> windows() const override;

private:
    std::string m_socketPath;
};

} // namespace pelmora
