#include "app/desktop/QuitSignals.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <cstring>

namespace pelmora {
namespace {

TEST(QuitSignals, EachEndsTheEventLoopTheOrdinaryWay) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        QuitSignals quitSignals;
        int aboutToQuit = 0;
        auto connection = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                                           [&] { ++aboutToQuit; });
        QTimer::singleShot(0, [signal] { ::raise(signal); });
        // Should the signal be lost, the loop ends anyway and the count below tells. The timer dies with
        // this round, so that it cannot end a loop of a later test.
        QTimer lost;
        lost.setSingleShot(true);
        QObject::connect(&lost, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        lost.start(60'000);
        EXPECT_EQ(QCoreApplication::exec(), 0) << signal;
        EXPECT_EQ(aboutToQuit, 1) << signal;
        QObject::disconnect(connection);
    }
}

// Signals the loop has not taken yet fill the pipe; the handler's failing write must not show through
// errno to the code the signal interrupted.
TEST(QuitSignals, TheInterruptedCodeKeepsItsErrno) {
    QuitSignals quitSignals;
    int changed = 0;
    for (int i = 0; i < (1 << 17) && changed == 0; ++i) {
        errno = 0;
        ::raise(SIGHUP);
        changed = errno;
    }
    EXPECT_EQ(changed, 0) << std::strerror(changed);
}

} // namespace
} // namespace pelmora
