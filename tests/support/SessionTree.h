#pragma once

#include "support/Worlds.h"

#include <vector>

// A desktop session as the platform sees it, for the protection's tests: an X session started by xinit
// whose window manager runs two terminals; Pelmora runs in the first one's shell.
namespace pelmora::testing {

inline constexpr std::int32_t xinitPID = 100, xServerPID = 101, xinitrcPID = 102, windowManagerPID = 103,
                              terminalPID = 104, shellPID = 105, busRunnerPID = 107, busPID = 108,
                              otherTerminalPID = 110, otherShellPID = 111, serverPID = 112, subshellPID = 113,
                              rootPID = 200, systemPID = 201, plumbingPID = 202;

// The session leader, the bus, the X server and the window manager, as the platform names them.
inline const std::vector<std::int32_t> sessionAnchors{xinitrcPID, busPID, xServerPID, windowManagerPID};

inline World sessionWorld() {
    auto rows = std::vector<ProcRow>{
        proc(1, 0, "systemd"),
        proc(xinitPID, 1, "xinit", {"xinit", "/home/me/.xinitrc", "--", "/usr/bin/Xvfb", ":1"}),
        proc(xServerPID, xinitPID, "Xvfb", {"/usr/bin/Xvfb", ":1"}),
        proc(xinitrcPID, xinitPID, "sh", {"sh", "/home/me/.xinitrc"}),
        proc(windowManagerPID, xinitrcPID, "openbox", {"openbox"}),
        proc(terminalPID, windowManagerPID, "xterm", {"xterm"}),
        proc(shellPID, terminalPID, "bash", {"bash"}),
        proc(appPID, shellPID, "pelmora", {"pelmora"}),
        proc(busRunnerPID, xinitrcPID, "dbus-run-session", {"dbus-run-session", "--", "openbox"}),
        proc(busPID, busRunnerPID, "dbus-daemon", {"dbus-daemon", "--session"}),
        proc(otherTerminalPID, windowManagerPID, "xterm", {"xterm"}),
        proc(otherShellPID, otherTerminalPID, "bash", {"bash"}),
        proc(serverPID, otherShellPID, "node", {"node", "/home/me/srv/server.js"}),
        proc(subshellPID, shellPID, "bash", {"bash", "-c", "make"}),
        proc(rootPID, 1, "sshd", {"sshd"}),
        proc(systemPID, 1, "at-spi2-registryd", {"/usr/libexec/at-spi2-registryd"}),
        proc(plumbingPID, 1, "xdg-permission-store", {"xdg-permission-store"}),
    };
    rows[14].sample.uid = 0;
    rows[15].sample.path = "/usr/libexec/at-spi2-registryd";
    rows[16].sample.desktopInfrastructure = true;
    World w = world(std::move(rows));
    w.protection.session = sessionProcesses(w.rows, appPID, sessionAnchors);
    return w;
}

} // namespace pelmora::testing
