#include "app/desktop/QuitSignals.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace pelmora {

namespace {

constexpr std::array<int, 3> quitting{SIGTERM, SIGINT, SIGHUP};

// The handler may only write: the pipe carries the signal to the event loop.
int pipeEnds[2] = {-1, -1};
struct sigaction former[quitting.size()];

// The interrupted code may be about to read errno; a full pipe would make the write change it.
void onSignal(int) {
    int saved = errno;
    char byte = 1;
    [[maybe_unused]] auto written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals() {
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [] {
        char bytes[16];
        while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < quitting.size(); ++i)
        ::sigaction(quitting[i], &action, &former[i]);
}

QuitSignals::~QuitSignals() {
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < quitting.size(); ++i)
        ::sigaction(quitting[i], &former[i], nullptr);
    m_notifier.reset();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

} // namespace pelmora
