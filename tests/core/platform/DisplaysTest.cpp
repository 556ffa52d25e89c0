#include "core/platform/linux/Displays.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmora::linux_ {
namespace {

using namespace std::string_literals;

// Each way of writing one display gives one name; what names none gives "".
TEST(Displays, NamesCompareAcrossSpellings) {
    struct Case {
        const char* display;
        const char* name;
    };
    for (const auto& c : std::vector<Case>{
             {":0", ":0"},
             {":0.0", ":0"},
             {"unix:0", ":0"},
             {"unix/:12.1", ":12"},
             {"localhost:10.0", "localhost:10"},
             {"host.example:3", "host.example:3"},
             {"", ""},
             {"0", ""},
             {":", ""},
             {":x", ""},
             {":1x", ""},
         })
        EXPECT_EQ(displays::x11(c.display), c.name) << c.display;

    EXPECT_EQ(displays::wayland("wayland-1", "/run/user/1000"), "/run/user/1000/wayland-1");
    EXPECT_EQ(displays::wayland("wayland-1", "/run/user/1000/"), "/run/user/1000/wayland-1");
    EXPECT_EQ(displays::wayland("/tmp/w/wayland-9", ""), "/tmp/w/wayland-9");
    // No client finds a socket without a runtime folder.
    EXPECT_EQ(displays::wayland("wayland-1", ""), "");
    EXPECT_EQ(displays::wayland("wayland-1", "relative"), "");
    EXPECT_EQ(displays::wayland("", "/run/user/1000"), "");

    EXPECT_EQ(displays::x11Socket("X0"), ":0");
    EXPECT_EQ(displays::x11Socket("X1024"), ":1024");
    for (const char* other : {"X", "X0.lock", "Y0", "x0", ""})
        EXPECT_EQ(displays::x11Socket(other), "") << other;
}

TEST(Displays, AProcessEnvironmentNamesItsDisplays) {
    struct Case {
        std::string area;
        platform::ProcessSession session;
    };
    for (const auto& c : std::vector<Case>{
             {"HOME=/home/me\0DISPLAY=:1.0\0WAYLAND_DISPLAY=wayland-0\0XDG_RUNTIME_DIR=/run/user/1000\0"s,
              {":1", "/run/user/1000/wayland-0", ""}},
             // As getenv() reads it: the first of two.
             {"DISPLAY=:2\0DISPLAY=:3\0"s, {":2", "", ""}},
             {"DISPLAY=\0WAYLAND_DISPLAY=wayland-0\0"s, {"", "", ""}},
             {"XDISPLAY=:4\0MY_DISPLAY=:5\0"s, {"", "", ""}},
             {"DISPLAY=:6"s, {":6", "", ""}},
             {""s, {}},
         })
        EXPECT_EQ(displays::fromEnvironment(c.area), c.session) << c.area;
}

} // namespace
} // namespace pelmora::linux_
