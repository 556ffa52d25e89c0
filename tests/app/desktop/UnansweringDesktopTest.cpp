#include "app/desktop/ActivationSource.h"
#include "app/desktop/WlrActivations.h"
#include "app/desktop/X11Activations.h"
#include "app/support/Child.h"
#include "app/support/DesktopSession.h"
#include "app/support/SwaySession.h"
#include "support/StoppedPeer.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using namespace std::chrono_literals;

// The X server hangs while Pelmora starts: its source is made without waiting on it longer than its
// bound, and the app in front is unknown. It used to wait for the server to answer, for ever.
TEST(UnansweringDesktop, AnXServerThatDoesNotAnswerHoldsNoStart) {
    if (auto missing = testing::missingPrograms({"Xvfb", "openbox"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    testing::DesktopSession session;
    ASSERT_TRUE(session.startX());
    ASSERT_TRUE(session.startWindowManager());
    {
        testing::StoppedPeer stopped(session.peers().front(), 30s);
        X11Activations activations({}, session.display());
        EXPECT_FALSE(stopped.resumed()) << "the start waited on the X server";
        EXPECT_EQ(activations.unknownBecause(), noActivationSource);
        EXPECT_EQ(activations.frontmost(), std::nullopt);
    }
    // Answering, it is heard as ever, once the window in front is named.
    X11Activations activations({}, session.display());
    EXPECT_TRUE(testing::waitUntil([&] { return activations.unknownBecause().empty(); }))
        << activations.unknownBecause();
}

// The same for a Wayland compositor: its round trips give up at their bound.
TEST(UnansweringDesktop, AWaylandCompositorThatDoesNotAnswerHoldsNoStart) {
    if (auto missing = testing::missingPrograms({"sway", "foot"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    testing::SwaySession sway;
    ASSERT_TRUE(sway.start());
    {
        testing::StoppedPeer stopped(sway.group(), 30s);
        WlrActivations activations(WindowApps({}, nullptr, nullptr), sway.display(), "");
        EXPECT_FALSE(stopped.resumed()) << "the start waited on the compositor";
        EXPECT_FALSE(activations.connected());
        EXPECT_EQ(activations.unknownBecause(), noActivationSource);
    }
    WlrActivations activations(WindowApps({}, nullptr, nullptr), sway.display(), "");
    EXPECT_TRUE(activations.connected());
    EXPECT_TRUE(testing::waitUntil([&] { return activations.unknownBecause().empty(); }))
        << activations.unknownBecause();
}

} // namespace
} // namespace pelmora
