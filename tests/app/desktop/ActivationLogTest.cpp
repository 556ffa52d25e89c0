/*
 * These tests check what the pelmora.activations log category says about where the app in front
 * comes from: under sway, under Weston, under X11 as a window manager starts, crashes and starts
 * again, and with no compositor at all. The fixture switches on that category's info messages for
 * the test's lifetime. It builds an activation source from bare session traits, using real Linux
 * process lookup and the example entries' resolver. said() keeps only that category's texts, in
 * order. Tests that need outside programs skip when any of them is missing.
 */
#include "app/desktop/LinuxServices.h"
#include "app/support/DesktopSession.h"
#include "app/support/ExampleEntries.h"
#include "app/support/LoggedMessages.h"
#include "app/support/SwaySession.h"
#include "app/support/WestonSession.h"
#include "core/platform/linux/LinuxProcesses.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

namespace pelmora {
namespace {

// The log names the source of the app in front once it answers; before that, and when it never does,
// it says only what is missing.
class ActivationLog : public ::testing::Test {
protected:
    // Info messages of this category stay hidden unless a rule enables them; the destructor's
    // empty rules drop that rule again so later tests log as they would without it.
    ActivationLog() { QLoggingCategory::setFilterRules(QStringLiteral("pelmora.activations.info=true")); }
    ~ActivationLog() override { QLoggingCategory::setFilterRules(QString()); }

    // Only the Wayland display and the session type are set; the desktop name and the two bus
    // flags keep their defaults, so the choice rests on these two fields.
    std::shared_ptr<AppActivations> waylandSession(const std::string& display) {
        SessionTraits session;
        session.waylandDisplay = display;
        session.sessionType = "wayland";
        return sessionActivations(session, std::make_shared<linux_::LinuxProcesses>(), m_entries.resolver());
    }
    // The X11 counterpart: an X display and the session type "x11", nothing else.
    std::shared_ptr<AppActivations> x11Session(const std::string& display) {
        SessionTraits session;
        session.x11Display = display;
        session.sessionType = "x11";
        return sessionActivations(session, std::make_shared<linux_::LinuxProcesses>(), m_entries.resolver());
    }

    // What the log said of the app in front, in order.
    std::vector<std::string> said() const {
        // Other categories logged while the source starts are left out, so a test compares only
        // the activation messages.
        std::vector<std::string> texts;
        for (const auto& message : m_logged.all())
            if (message.category == "pelmora.activations")
                texts.push_back(message.text);
        return texts;
    }

    // Both members are built before the test body runs, so messages logged while a source is
    // created are already captured.
    testing::ExampleEntries m_entries;
    testing::LoggedMessages m_logged;
};

TEST_F(ActivationLog, UnderSwayTheSourceIsNamedOnceItAnswers) {
    if (auto missing = testing::missingPrograms({"sway", "setpriv"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    testing::SwaySession sway;
    ASSERT_TRUE(sway.start());
    auto activations = waylandSession(sway.display());
    // Checked at once after creation: before sway answers, nothing has been logged yet.
    EXPECT_TRUE(said().empty()) << "named once it names what is in front";
    // waitUntil polls until the source has no reason left for not knowing the app in front; only
    // then is the single message expected.
    EXPECT_TRUE(testing::waitUntil([&] { return activations->unknownBecause().empty(); }));
    EXPECT_EQ(said(), std::vector<std::string>{"The app in front comes from: wlroots"});
}

TEST_F(ActivationLog, UnderWestonOnlyTheMissingProtocolIsSaid) {
    if (auto missing = testing::missingPrograms({"weston"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    testing::WestonSession weston;
    ASSERT_TRUE(weston.start());
    auto activations = waylandSession(weston.display());
    // Weston never offers the protocol, so the reason stays non-empty and no message naming a
    // source follows the one shown.
    EXPECT_NE(activations->unknownBecause(), "");
    EXPECT_EQ(said(), std::vector<std::string>{"The Wayland compositor does not tell which window is active "
                                               "(no zwlr_foreign_toplevel_manager_v1)"});
}

// Under X11 the window manager keeps the active window: X11 is named once one that does runs, and
// its end and the next one's start are said.
TEST_F(ActivationLog, UnderX11TheSourceIsNamedWhileAWindowManagerTells) {
    if (auto missing = testing::missingPrograms({"Xvfb", "openbox"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    testing::DesktopSession session;
    ASSERT_TRUE(session.startX());
    auto activations = x11Session(session.display());
    // Xvfb runs without a window manager, so nothing sets the active window yet.
    std::vector<std::string> expected{"The app in front is unknown until a window manager tells which window "
                                      "is active (_NET_ACTIVE_WINDOW)"};
    EXPECT_EQ(said(), expected);

    ASSERT_TRUE(session.startWindowManager());
    expected.push_back("The app in front comes from: X11");
    // The wait is on the count, not the text, so a wrong message fails the final comparison
    // instead of stalling until the wait gives up.
    EXPECT_TRUE(testing::waitUntil([&] { return said().size() == expected.size(); }));
    session.crashWindowManager();
    expected.push_back(
        "X11 no longer tells which app is in front: no window manager tells which window is active");
    EXPECT_TRUE(testing::waitUntil([&] { return said().size() == expected.size(); }));
    ASSERT_TRUE(session.startWindowManager());
    // "again" tells a return apart from the first start.
    expected.push_back("The app in front comes from: X11 again");
    EXPECT_TRUE(testing::waitUntil([&] { return said().size() == expected.size(); }));
    EXPECT_EQ(said(), expected);
}

TEST_F(ActivationLog, WithoutTheCompositorOnlyItsAbsenceIsSaid) {
    // An empty temporary folder gives a display path where no compositor socket exists.
    testing::TempDir folder;
    auto activations = waylandSession((folder / "wayland-9").string());
    EXPECT_NE(activations->unknownBecause(), "");
    EXPECT_EQ(said(), std::vector<std::string>{"No Wayland compositor to ask which app is in front"});
}

} // namespace
} // namespace pelmora
