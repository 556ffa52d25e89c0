#pragma once

#include "app/support/Child.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pelmora::testing {

// weston on its headless backend for one test: a Wayland compositor that tells no other client which
// window is active (it has no foreign-toplevel protocol).
class WestonSession {
public:
    ::testing::AssertionResult start();

    // The compositor's socket, as an absolute path.
    const std::string& display() const { return m_display; }

private:
    TempDir m_folder;
    std::string m_display;
    std::unique_ptr<Child> m_weston;
};

} // namespace pelmora::testing
