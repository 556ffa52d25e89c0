#include "app/desktop/QuitSignals.h"
#include "core/platform/linux/LinuxPriorityControl.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace pelmora {

namespace {

constexpr std::array<int, 4> handled{SIGTERM, SIGINT, SIGHUP, SIGALRM};

// The handler may only write: the pipe carries the signal to the event loop.
int pipeEnds[2] = {-1, -1};
struct sigaction former[handled.size()];
unsigned answerSeconds = 0;
std::atomic<int> received = 0;

// The lowered processes as the handler reads them: two tables, one filled while the handler may read
// the other. A pidfd names the process itself, whose pid may pass to another once it ends.
struct KeptProcess {
    int pidfd;
    std::int32_t pid;
    ThreadPriority original;
};
constexpr std::size_t keptLimit = 256;
struct KeptTable {
    std::size_t count = 0;
    KeptProcess processes[keptLimit];
};
KeptTable tables[2];
std::atomic<int> readable = 0;

void closeTable(KeptTable& table) {
    for (std::size_t i = 0; i < table.count; ++i)
        ::close(table.processes[i].pidfd);
    table.count = 0;
}

[[noreturn]] void endNow(int signal) {
    const KeptTable& table = tables[readable.load()];
    for (std::size_t i = 0; i < table.count; ++i) {
        const KeptProcess& kept = table.processes[i];
        if (::syscall(SYS_pidfd_send_signal, kept.pidfd, 0, nullptr, 0) == 0)
            linux_::restoreProcessPriority(kept.pid, kept.original);
    }
    ::_exit(128 + signal);
}

// The interrupted code may be about to read errno; a full pipe would make the write change it.
void onSignal(int signal) {
    int saved = errno;
    // The event loop did not answer in time.
    if (signal == SIGALRM)
        endNow(SIGTERM);
    bool again = received.fetch_add(1) > 0;
    if (again && (signal == SIGTERM || signal == SIGINT))
        endNow(signal);
    if (!again)
        ::alarm(answerSeconds);
    char byte = 1;
    [[maybe_unused]] auto written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(unsigned answerWait) {
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    answerSeconds = answerWait;
    received = 0;
    m_notifier = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [] {
        // Answered: the ordinary quit takes over.
        ::alarm(0);
        char bytes[16];
        while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < handled.size(); ++i)
        ::sigaction(handled[i], &action, &former[i]);
}

QuitSignals::~QuitSignals() {
    if (!m_notifier)
        return;
    ::alarm(0);
    for (std::size_t i = 0; i < handled.size(); ++i)
        ::sigaction(handled[i], &former[i], nullptr);
    m_notifier.reset();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
    closeTable(tables[0]);
    closeTable(tables[1]);
}

void QuitSignals::keepLowered(const std::map<std::int32_t, Lowered>& lowered) {
    int next = 1 - readable.load();
    KeptTable& table = tables[next];
    closeTable(table);
    for (const auto& [pid, entry] : lowered) {
        if (table.count == keptLimit)
            break;
        int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (pidfd >= 0)
            table.processes[table.count++] = {pidfd, pid, entry.original};
    }
    readable.store(next);
}

} // namespace pelmora
