#pragma once

#include "app/support/Child.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pelmora::testing {

// sway on its headless backend for one test, with foot terminals as its windows. sway refuses to run as
// root, so under root it runs as nobody in a runtime folder of nobody's, which root reaches all the same.
class SwaySession {
public:
    ::testing::AssertionResult start();

    // The compositor's socket, as an absolute path, and its IPC socket.
    const std::string& display() const { return m_display; }
    const std::string& ipcSocket() const { return m_ipcSocket; }
    // WAYLAND_DISPLAY, XDG_RUNTIME_DIR and SWAYSOCK for the programs the test starts.
    std::vector<std::string> environment() const;

    // A foot terminal whose window has that app id, once sway shows it.
    std::unique_ptr<Child> open(const std::string& appId);
    // Focuses the window of that app id; false when sway refused.
    bool focus(const std::string& appId);
    // Switches to an empty workspace, so that no window is in front.
    bool focusNothing();
    // Ends sway, as when the session ends under a running program.
    void stop() { m_sway.reset(); }
    // The process group sway runs in.
    pid_t group() const { return m_sway ? m_sway->pid() : -1; }

private:
    bool command(const std::string& text);

    TempDir m_folder;
    std::string m_runtime;
    std::string m_display;
    std::string m_ipcSocket;
    std::unique_ptr<Child> m_sway;
};

} // namespace pelmora::testing
