#pragma once

#include "core/platform/linux/Backend.h"

#include "core/platform/Processes.h"

#include <string>
#include <string_view>

// Display names as a process's environment gives them and as servers listen for them, made comparable:
// an X display is "host:N", with no host for this machine's and without the screen; a Wayland display
// is the path of its socket.
namespace pelmora::linux_::displays {

// Of a DISPLAY value; "" when it names no display.
std::string x11(std::string_view display);
// Of a WAYLAND_DISPLAY value, which names a socket in the runtime folder or gives its path; "" when it
// names none a client could reach.
std::string wayland(std::string_view display, std::string_view runtimeDir);
// The display an X server listens for with a socket of that file name in the X socket folder ("X0"
// is ":0"); "" for another file.
std::string x11Socket(std::string_view fileName);
// The displays a process's environment area (NAME=value strings separated by NUL) names.
platform::ProcessSession fromEnvironment(std::string_view area);

} // namespace pelmora::linux_::displays
