#include "app/desktop/LinuxServices.h"
#include "app/desktop/SwayIpc.h"
#include "app/desktop/X11Activations.h"
#include "app/support/DesktopSession.h"
#include "app/support/ExampleEntries.h"
#include "app/support/SwaySession.h"
#include "core/platform/linux/LinuxAppResolver.h"
#include "core/platform/linux/LinuxProcesses.h"
#include "core/system/ProcessReader.h"
#include "core/usage/UsageTracker.h"
#include "support/Poll.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace pelmora {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Whether a window of that process is listed, with that app id among its names unless it is "".
bool hasWindowOf(const std::vector<platform::ShownWindow>& windows, std::int32_t pid,
                 const std::string& appId = "") {
    return std::any_of(windows.begin(), windows.end(), [&](const platform::ShownWindow& window) {
        return window.pid == pid && (appId.empty() || std::find(window.appIds.begin(), window.appIds.end(),
                                                                appId) != window.appIds.end());
    });
}

// A copy of the test window's program as a desktop entry's, in a folder of its own (the test's own
// folder would make the test an app), and another copy that no entry runs, whose windows' class names
// another entry.
class WindowEntries {
public:
    WindowEntries() {
        for (const char* folder : {"bin", "other"}) {
            fs::create_directories(m_folder / folder);
            fs::copy_file(PELMORA_TEST_WINDOW, m_folder / folder / "window");
        }
        m_folder.write("applications/org.example.Window.desktop",
                       "[Desktop Entry]\nType=Application\nName=Window\nExec=" + program() + " %U\n");
        m_folder.write("applications/classy.desktop",
                       "[Desktop Entry]\nType=Application\nName=Classy\nExec=/nonexistent/classy\n"
                       "StartupWMClass=Classy\n");
    }
    std::string bundle(const std::string& file) const { return (m_folder / "applications" / file).string(); }
    std::string program() const { return (m_folder / "bin" / "window").string(); }
    std::string copy() const { return (m_folder / "other" / "window").string(); }
    std::shared_ptr<linux_::LinuxAppResolver> resolver() const { return resolverOf(m_folder); }

private:
    TempDir m_folder;
};

// A GUI program run from a pseudo-terminal, as from a terminal window, on a real X server under openbox:
// with its window it is its app, in the rows of a pass and as the app in front; without one it is a
// command. A window whose class names an entry makes its program that entry's app.
TEST(SessionWindowsX11, AProgramStartedFromATerminalIsItsAppOnlyWithAWindow) {
    if (auto missing = missingPrograms({"Xvfb", "openbox", "xdotool", "script"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    DesktopSession session;
    ASSERT_TRUE(session.startX());
    ASSERT_TRUE(session.startWindowManager());
    WindowEntries entries;
    auto apps = entries.resolver();
    auto processes = std::make_shared<linux_::LinuxProcesses>();
    auto windows = std::make_shared<SessionWindows>();
    X11Activations activations(appLookup(processes, apps, true), session.display(),
                               std::make_shared<LinuxClock>(), windows, apps);

    const std::string program = entries.program();
    // The first line a program prints: the window's id, or "ready" without one.
    std::string shownWindow;
    auto inTerminal = [&](const std::string& command, std::string& line) {
        auto child = Child::start({"script", "-qfc", command, "/dev/null"}, session.environment(), true);
        auto first = child ? child->readLine() : std::nullopt;
        EXPECT_TRUE(first) << command;
        line = first.value_or("");
        // The terminal ends its lines with a carriage return too.
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        return child;
    };
    std::string ready;
    // Without _NET_WM_PID: the server names the process all the same.
    auto shown = inTerminal(program + " --no-pid", shownWindow);
    auto hidden = inTerminal(program + " --no-window", ready);
    auto classy = Child::start({entries.copy(), "--class", "Classy"}, session.environment(), true);
    ASSERT_TRUE(shown && hidden && classy && classy->readLine());
    EXPECT_EQ(ready, "ready");

    // The processes of the test's children, by their arguments.
    ProcessReader reader(*processes);
    UsageTracker tracker(*apps);
    std::map<std::string, ProcRow> rows;
    LinuxClock clock;
    auto pass = [&] {
        tracker.setWindows(windows->windows());
        auto now = clock.now();
        rows.clear();
        for (auto& row : tracker.update(reader.readAll(now), now)) {
            const auto& args = row.sample.args;
            if (row.sample.path == program && args.size() == 2)
                rows[args[1]] = row;
            else if (row.sample.path == entries.copy())
                rows["--class"] = row;
        }
        return rows.size() == 3 && rows["--no-pid"].appBundlePath && rows["--class"].appBundlePath &&
               windows->windows() && windows->windows()->size() == 2;
    };
    EXPECT_TRUE(eventually(pass));
    EXPECT_EQ(rows["--no-pid"].appBundlePath, entries.bundle("org.example.Window.desktop"));
    EXPECT_EQ(rows["--no-window"].appBundlePath, std::nullopt);
    EXPECT_EQ(rows["--class"].appBundlePath, entries.bundle("classy.desktop"));

    // In front, it is named as its rows are.
    ASSERT_TRUE(run({"xdotool", "windowactivate", "--sync", shownWindow}, session.environment()));
    EXPECT_TRUE(waitUntil([&] {
        auto front = activations.frontmost();
        return front && front->app && front->app->bundlePath == entries.bundle("org.example.Window.desktop");
    }));

    // Its window gone, the list says so.
    shown.reset();
    EXPECT_TRUE(eventually([&] {
        auto list = windows->windows();
        return list && !hasWindowOf(*list, rows["--no-pid"].id()) && list->size() == 1;
    }));
    session.stopX();
    EXPECT_TRUE(eventually([&] { return !windows->windows(); })) << "nothing tells the windows any more";
}

// sway's tree names each window's process and app id.
TEST(SessionWindowsSway, SwaysTreeNamesEachWindowsProcessAndAppId) {
    if (auto missing = missingPrograms({"sway", "swaymsg", "foot", "setpriv"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    SwaySession sway;
    ASSERT_TRUE(sway.start());
    auto editor = sway.open("org.example.Editor");
    auto viewer = sway.open("org.example.Viewer");
    ASSERT_TRUE(editor && viewer);
    SwayWindows windows(sway.ipcSocket());
    auto list = windows.windows();
    ASSERT_TRUE(list);
    EXPECT_TRUE(hasWindowOf(*list, editor->pid(), "org.example.Editor"));
    EXPECT_TRUE(hasWindowOf(*list, viewer->pid(), "org.example.Viewer"));
    EXPECT_EQ(list->size(), 2u);

    sway.stop();
    EXPECT_FALSE(windows.windows()) << "nothing to ask";
}

} // namespace
} // namespace pelmora
