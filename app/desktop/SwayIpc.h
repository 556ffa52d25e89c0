#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pelmora {

// The process of the window sway has focused, asked over sway's IPC socket ($SWAYSOCK), when that window
// is the app `appId` names (its Wayland app id, or its X11 class or instance under Xwayland). None when
// sway cannot be asked or focuses another window by now.
std::optional<std::int32_t> swayFocusedPid(const std::string& socketPath, const std::string& appId);

} // namespace pelmora
