#include "app/desktop/X11Activations.h"
#include "app/desktop/ActivationSource.h"
#include "app/support/DesktopSession.h"

#include <gtest/gtest.h>

#include <map>

namespace pelmora {

void PrintTo(const ActiveApp& app, std::ostream* out) {
    *out << "pid " << app.pid << " " << (app.app ? app.app->bundleID : "(no app)");
}

namespace {

using namespace testing;

// Real X clients on a private X server, under openbox where the test starts it, brought to the front
// with xdotool.
class X11ActivationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = missingPrograms({"Xvfb", "openbox", "xdotool", "xprop"}); !missing.empty())
            GTEST_SKIP() << "needs " << missing;
        ASSERT_TRUE(m_session.startX());
    }

    struct Window {
        std::unique_ptr<Child> process;
        std::string id;
        std::int32_t pid() const { return process->pid(); }
    };

    Window open(std::vector<std::string> options) {
        options.insert(options.begin(), PELMORA_TEST_WINDOW);
        Window window;
        window.process = Child::start(options, m_session.environment(), true);
        EXPECT_TRUE(window.process);
        if (auto id = window.process ? window.process->readLine() : std::nullopt)
            window.id = *id;
        EXPECT_FALSE(window.id.empty()) << "the test window did not map";
        return window;
    }

    void activate(const Window& window) {
        ASSERT_TRUE(run({"xdotool", "windowactivate", "--sync", window.id}, m_session.environment()));
    }

    DesktopSession m_session;
};

TEST_F(X11ActivationsTest, ReportsTheProcessOfEachWindowBroughtToTheFront) {
    ASSERT_TRUE(m_session.startWindowManager());
    Window withPid = open({});
    Window withoutPid = open({"--no-pid"});
    Window lying = open({"--claim-pid", "1"});
    std::map<std::int32_t, DesktopApp> apps{
        {withPid.pid(), {"/usr/share/applications/org.example.Editor.desktop", "org.example.Editor"}},
        {withoutPid.pid(), {"/usr/share/applications/org.example.Viewer.desktop", "org.example.Viewer"}}};
    AppLookup lookup = [&](std::int32_t pid) -> std::optional<DesktopApp> {
        auto it = apps.find(pid);
        return it == apps.end() ? std::nullopt : std::optional(it->second);
    };
    auto active = [&](const Window& window) {
        ActiveApp app;
        app.pid = window.pid();
        if (auto it = apps.find(window.pid()); it != apps.end())
            app.app = it->second;
        return app;
    };

    activate(withPid);
    X11Activations activations(lookup, m_session.display());
    EXPECT_TRUE(waitUntil([&] { return activations.frontmost() == active(withPid); }))
        << "known before any activation";

    std::vector<ActiveApp> reported;
    activations.setMoveHandler([&](const FrontMove& move) {
        if (move.arrived)
            reported.push_back(move.process);
    });
    // Without _NET_WM_PID the server still knows the client's pid; a client that names a wrong pid
    // is taken by its real one.
    for (const Window* window : {&withoutPid, &lying, &withPid}) {
        activate(*window);
        EXPECT_TRUE(waitUntil([&] { return !reported.empty() && reported.back().pid == window->pid(); }))
            << "no activation of pid " << window->pid();
    }
    EXPECT_EQ(reported, (std::vector<ActiveApp>{active(withoutPid), active(lying), active(withPid)}));
    EXPECT_EQ(activations.frontmost(), active(withPid));

    // Activating the window already in front is no activation.
    activate(withPid);
    activate(withoutPid);
    EXPECT_TRUE(waitUntil([&] { return reported.size() == 4; }));
    EXPECT_EQ(reported.back(), active(withoutPid));

    // No X window in front for longer than the window manager's instant between two: unknown.
    ASSERT_TRUE(run({"xprop", "-root", "-f", "_NET_ACTIVE_WINDOW", "32x", "-set", "_NET_ACTIVE_WINDOW", "0"},
                    m_session.environment()));
    EXPECT_TRUE(waitUntil([&] { return !activations.frontmost(); }));
    EXPECT_EQ(reported.size(), 4u) << "that is no activation";
}

// The X server stops answering: the app in front is unknown from then on, and that is told at once.
TEST_F(X11ActivationsTest, TheServerGoingAwayMakesTheAppInFrontUnknown) {
    ASSERT_TRUE(m_session.startWindowManager());
    Window window = open({});
    activate(window);
    X11Activations activations({}, m_session.display());
    ASSERT_TRUE(waitUntil([&] { return activations.frontmost().has_value(); }));
    EXPECT_EQ(activations.unknownBecause(), "");
    int changes = 0;
    activations.setChangeHandler([&] { ++changes; });

    m_session.stopX();
    EXPECT_TRUE(waitUntil([&] { return activations.unknownBecause() == lostActivationSource; }))
        << activations.unknownBecause();
    EXPECT_GE(changes, 1);
    EXPECT_EQ(activations.frontmost(), std::nullopt);
}

// Only a window manager keeps _NET_ACTIVE_WINDOW: without one, what a client or a window manager that
// crashed left there tells nothing, and the app in front is unknown until one that keeps it runs.
TEST_F(X11ActivationsTest, TheAppInFrontIsKnownOnlyWhileAWindowManagerTellsIt) {
    Window window = open({});
    // A client's word without a window manager.
    ASSERT_TRUE(
        run({"xprop", "-root", "-f", "_NET_ACTIVE_WINDOW", "32x", "-set", "_NET_ACTIVE_WINDOW", window.id},
            m_session.environment()));
    X11Activations activations({}, m_session.display());
    EXPECT_EQ(activations.unknownBecause(), noWindowManager);
    EXPECT_EQ(activations.frontmost(), std::nullopt);
    // Switches are told too, as the app in front is named after each.
    int changes = 0;
    std::string told = activations.unknownBecause();
    activations.setChangeHandler([&] {
        changes += activations.unknownBecause() != told;
        told = activations.unknownBecause();
    });

    const ActiveApp front{window.pid(), std::nullopt};
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start == 1 ? "started later" : "started again");
        ASSERT_TRUE(m_session.startWindowManager());
        EXPECT_TRUE(waitUntil([&] { return activations.unknownBecause().empty(); }));
        activate(window);
        EXPECT_TRUE(waitUntil([&] { return activations.frontmost() == front; }));

        // What it wrote on the root window stays, its check window goes.
        m_session.crashWindowManager();
        EXPECT_TRUE(waitUntil([&] { return activations.unknownBecause() == noWindowManager; }))
            << activations.unknownBecause();
        EXPECT_EQ(activations.frontmost(), std::nullopt);
        auto left =
            run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED"}, m_session.environment());
        ASSERT_TRUE(left);
        EXPECT_NE(left->find("_NET_ACTIVE_WINDOW"), std::string::npos) << *left;
    }
    EXPECT_EQ(changes, 4) << "each start and end told once";
}

// A window manager that takes over from another is heard, whether it keeps _NET_ACTIVE_WINDOW or not.
TEST_F(X11ActivationsTest, AWindowManagerThatReplacesAnotherIsHeard) {
    Window first = open({});
    Window second = open({});
    ASSERT_TRUE(m_session.startWindowManager());
    activate(first);
    X11Activations activations({}, m_session.display());
    ASSERT_TRUE(waitUntil([&] { return activations.frontmost() == ActiveApp{first.pid(), std::nullopt}; }));

    ASSERT_TRUE(m_session.startWindowManager(true));
    activate(second);
    EXPECT_TRUE(waitUntil([&] { return activations.frontmost() == ActiveApp{second.pid(), std::nullopt}; }));
    EXPECT_EQ(activations.unknownBecause(), "");

    ASSERT_TRUE(m_session.startWindowManagerWithoutActiveWindow());
    EXPECT_TRUE(waitUntil([&] { return activations.unknownBecause() == noWindowManager; }))
        << activations.unknownBecause();
    EXPECT_EQ(activations.frontmost(), std::nullopt);
}

// Right before a rule acts the source is asked whether the window in front changed from what the main
// thread was told: a switch the watcher saw, or sees on being asked, counts until the main thread takes it
// in, however long that thread stays busy (here it takes nothing in until the test waits).
TEST_F(X11ActivationsTest, ASwitchNotYetTakenInIsToldWhenAsked) {
    ASSERT_TRUE(m_session.startWindowManager());
    Window first = open({});
    Window second = open({});
    activate(first);
    X11Activations activations({}, m_session.display());
    ASSERT_TRUE(waitUntil([&] { return activations.frontmost() == ActiveApp{first.pid(), std::nullopt}; }));
    // A watcher that does not answer within its few milliseconds counts as having seen a change: on a busy
    // machine an answer may take a few questions.
    auto settled = [&] { return !activations.changeUntold(); };
    EXPECT_TRUE(waitUntil(settled)) << "nothing changed";

    activate(second);
    EXPECT_TRUE(activations.changeUntold());
    EXPECT_TRUE(activations.changeUntold()) << "asked again, still not taken in";
    EXPECT_TRUE(waitUntil([&] { return activations.frontmost() == ActiveApp{second.pid(), std::nullopt}; }));
    EXPECT_TRUE(waitUntil(settled));
}

TEST(X11ActivationsWithoutX, FrontmostAppIsUnknown) {
    bool asked = false;
    X11Activations activations(
        [&](std::int32_t) -> std::optional<DesktopApp> {
            asked = true;
            return std::nullopt;
        },
        ":4242");
    EXPECT_EQ(activations.frontmost(), std::nullopt);
    EXPECT_FALSE(asked);
}

} // namespace
} // namespace pelmora
