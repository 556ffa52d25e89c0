#include "app/desktop/BusNames.h"
#include "app/desktop/ActivationSource.h"
#include "app/desktop/GnomeShellActivations.h"
#include "app/desktop/KWinActivations.h"
#include "app/support/DesktopSession.h"
#include "support/EventLoop.h"
#include "support/StoppedPeer.h"

#include <gtest/gtest.h>

#include <QDBusConnection>

#include <functional>

namespace pelmora {
namespace {

using namespace std::chrono_literals;

// The session bus's daemon stops answering (it hangs) while Pelmora starts: asking who owns KWin's and
// GNOME Shell's names, and the sources that follow them, go on without it. Each used to wait for the
// bus's own 25 s.
TEST(BusNames, NothingAtStartWaitsOnABusDaemonThatDoesNotAnswer) {
    if (auto missing = testing::missingPrograms({"dbus-daemon"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    testing::DesktopSession session;
    ASSERT_TRUE(session.startBus());
    auto bus = QDBusConnection::connectToBus(QString::fromStdString(session.busAddress()),
                                             QStringLiteral("stopped-daemon"));
    ASSERT_TRUE(bus.isConnected());
    const pid_t daemon = session.peers().front();
    struct Case {
        const char* what;
        std::function<void()> ask;
    };
    const Case cases[] = {
        {"whether KWin owns its name",
         [&] { EXPECT_FALSE(nameHasOwner(bus, QStringLiteral("org.kde.KWin"))); }},
        {"KWin's source",
         [&] {
             KWinActivations activations(WindowApps({}, nullptr, nullptr), bus);
             EXPECT_EQ(activations.unknownBecause(), noActivationSource);
         }},
        {"GNOME Shell's source",
         [&] {
             GnomeShellActivations activations(WindowApps({}, nullptr, nullptr), bus);
             EXPECT_EQ(activations.unknownBecause(), noActivationSource);
         }},
    };
    for (const auto& c : cases) {
        testing::StoppedPeer stopped(daemon, 20s);
        c.ask();
        EXPECT_FALSE(stopped.resumed()) << c.what << " waited on the bus";
    }
    // Answering again, the bus is heard again.
    EXPECT_FALSE(nameHasOwner(bus, QStringLiteral("org.kde.KWin")));
    EXPECT_TRUE(nameHasOwner(bus, QStringLiteral("org.freedesktop.DBus")));
    testing::drainEvents();
    QDBusConnection::disconnectFromBus(QStringLiteral("stopped-daemon"));
}

} // namespace
} // namespace pelmora
