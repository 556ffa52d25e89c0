#include "app/desktop/QuitSignals.h"
#include "app/desktop/FileSizeSignal.h"
#include "app/support/Child.h"
#include "core/io/Files.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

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
    // The loop never runs here: it gets all the time the test takes to answer.
    QuitSignals quitSignals(3600);
    int changed = 0;
    for (int i = 0; i < (1 << 17) && changed == 0; ++i) {
        errno = 0;
        ::raise(SIGHUP);
        changed = errno;
    }
    EXPECT_EQ(changed, 0) << std::strerror(changed);
}

// A program whose event-loop thread hangs still ends on a second SIGTERM or SIGINT, or on the first once
// the loop has not answered it in time, and gives the process it lowered its priority back on the way.
TEST(QuitSignals, AHungProgramEndsOnASecondSignalOrAfterTheWaitAndRestoresWhatItLowered) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "leaving the background takes root or an RLIMIT_NICE that allows it";
    struct Case {
        const char* mode;
        // Long enough that only the second signal can end the program within the test's patience.
        const char* answerWait;
        std::vector<int> sent;
        int status;
        bool restored;
    };
    const Case cases[] = {
        {"hang", "600", {SIGTERM, SIGTERM}, 128 + SIGTERM, true},
        {"hang", "600", {SIGINT, SIGINT}, 128 + SIGINT, true},
        {"hang", "600", {SIGHUP, SIGTERM}, 128 + SIGTERM, true},
        {"hang", "1", {SIGTERM}, 128 + SIGTERM, true},
        {"answer", "600", {SIGTERM}, 0, false},
    };
    for (const auto& c : cases) {
        std::string what = std::string(c.mode) + " " + std::to_string(c.sent.size());
        auto target = testing::Child::start({"sleep", "1000"});
        ASSERT_TRUE(target);
        auto probe = testing::Child::start(
            {PELMORA_QUIT_PROBE, c.mode, c.answerWait, std::to_string(target->pid())}, {}, true);
        ASSERT_TRUE(probe);
        ASSERT_EQ(probe->readLine(), "ready") << what;
        ASSERT_EQ(::sched_getscheduler(target->pid()), SCHED_IDLE) << what;
        for (std::size_t i = 0; i < c.sent.size(); ++i) {
            ::kill(probe->pid(), c.sent[i]);
            // Lived through every signal but the last; the loop did not take it.
            if (i + 1 < c.sent.size()) {
                ASSERT_EQ(probe->readLine(), "still here") << what;
            }
        }
        if (std::string(c.mode) == "answer") {
            EXPECT_EQ(probe->readLine(), "quit") << what;
        }
        EXPECT_EQ(probe->wait(std::chrono::seconds(60)), c.status) << what;
        EXPECT_EQ(::sched_getscheduler(target->pid()) == SCHED_OTHER, c.restored) << what;
    }
}

// As the program does at start: a write past a file-size limit then fails like one on a full disk,
// where the kernel would otherwise end the program with SIGXFSZ.
TEST(StartSignals, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProgram) {
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &before), 0);
    ignoreFileSizeSignal();
    testing::TempDir dir;
    auto file = dir.write("activity.jsonl", "{\"a\":1}\n").string();
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    rlimit capped = original;
    capped.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &capped), 0);
    auto error = io::appendLine(file, "{\"b\":2}");
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &original), 0);
    ::sigaction(SIGXFSZ, &before, nullptr);
    EXPECT_EQ(error, std::make_error_code(std::errc::file_too_large));
}

} // namespace
} // namespace pelmora
