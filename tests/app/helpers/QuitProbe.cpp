// Pelmora's quit signals in a program of their own: "quit_probe MODE WAIT PID" lowers the process PID,
// keeps it for the signal handler and runs an event loop that gives the handler WAIT seconds to be
// answered. It prints "ready" once the loop runs. In the mode "hang" the loop's thread then hangs,
// printing "still here" after each signal it lives through; in the mode "answer" the loop quits on a
// signal and the program prints "quit" and ends with status 0.

#include "app/desktop/QuitSignals.h"
#include "core/platform/linux/LinuxPriorityControl.h"
#include "core/system/Priority.h"

#include <QCoreApplication>
#include <QTimer>

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    using namespace pelmora;
    if (argc != 4)
        return 2;
    bool hang = std::strcmp(argv[1], "hang") == 0;
    QCoreApplication app(argc, argv);
    QuitSignals quitSignals(static_cast<unsigned>(std::atoi(argv[2])));
    linux_::LinuxPriorityControl control;
    auto pid = static_cast<std::int32_t>(std::atoi(argv[3]));
    auto original = Priority::lower(control, pid);
    if (!original)
        return 3;
    QuitSignals::keepLowered({{pid, Lowered{{}, {}, *original}}});
    QTimer::singleShot(0, [hang] {
        // Held until the wait below, so that a signal sent once "ready" is out is not missed.
        sigset_t held;
        sigset_t waiting;
        sigemptyset(&held);
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGALRM})
            sigaddset(&held, signal);
        ::pthread_sigmask(SIG_BLOCK, hang ? &held : nullptr, &waiting);
        std::puts("ready");
        std::fflush(stdout);
        while (hang) {
            ::sigsuspend(&waiting);
            std::puts("still here");
            std::fflush(stdout);
        }
    });
    int status = QCoreApplication::exec();
    std::puts("quit");
    return status;
}
