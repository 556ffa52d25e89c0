#include "app/desktop/QuitSignals.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

namespace pelmora {
namespace {

TEST(QuitSignals, EachEndsTheEventLoopTheOrdinaryWay) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        QuitSignals quitSignals;
        int aboutToQuit = 0;
        auto connection = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                                           [&] { ++aboutToQuit; });
        QTimer::singleShot(0, [signal] { ::raise(signal); });
        // Should the signal be lost, the loop ends anyway and the count below tells.
        QTimer::singleShot(10'000, [] { QCoreApplication::exit(1); });
        EXPECT_EQ(QCoreApplication::exec(), 0) << signal;
        EXPECT_EQ(aboutToQuit, 1) << signal;
        QObject::disconnect(connection);
    }
}

} // namespace
} // namespace pelmora
