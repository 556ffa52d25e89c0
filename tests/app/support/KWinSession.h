#pragma once

#include "app/support/Child.h"
#include "app/support/DesktopSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pelmora::testing {

// kwin_wayland on a virtual output and a private session bus for one test, with bare Qt windows as its
// windows (foot divides by the virtual output's size of 0 mm). Debian gives kwin_wayland a file capability
// that a root without it may not exec, so under root a copy without it stands in its place, in a mount
// namespace of its own.
class KWinSession {
public:
    ::testing::AssertionResult start();
    // Ends KWin and starts it again on the same bus, as when it restarts; the test's event loop runs
    // meanwhile, so that its peers hear KWin come back as it does.
    ::testing::AssertionResult restart();

    const std::string& busAddress() const { return m_desktop.busAddress(); }
    // WAYLAND_DISPLAY, XDG_RUNTIME_DIR and the bus for the programs the test starts.
    std::vector<std::string> environment() const;
    // A window with that app id, once KWin shows it (it comes to the front).
    std::unique_ptr<Child> open(const std::string& appId);

private:
    ::testing::AssertionResult startKWin();

    DesktopSession m_desktop;
    std::string m_runtime;
    std::unique_ptr<Child> m_kwin;
};

} // namespace pelmora::testing
