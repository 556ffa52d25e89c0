#include "app/model/Reaper.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelmora {

Reaper::~Reaper() {
    for (auto& [pid, notifier] : m_children) {
        auto fd = static_cast<int>(notifier->socket());
        notifier.reset();
        ::close(fd);
    }
}

void Reaper::watch(pid_t pid) {
    // An unreaped child keeps its pid, so the pidfd cannot name another process, even when the child
    // has ended already: then it is readable at once.
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        // A kernel without pidfds: reaped now if it has ended, else it stays a zombie once it does.
        ::waitpid(pid, nullptr, WNOHANG);
        return;
    }
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this, pid] { reap(pid); });
    m_children[pid] = std::move(notifier);
}

void Reaper::reap(pid_t pid) {
    if (::waitpid(pid, nullptr, WNOHANG) == 0)
        return;
    auto child = m_children.extract(pid);
    if (child.empty())
        return;
    // Its own signal is being delivered: the notifier goes once that returns.
    QSocketNotifier* notifier = child.mapped().release();
    notifier->setEnabled(false);
    ::close(static_cast<int>(notifier->socket()));
    notifier->deleteLater();
}

} // namespace pelmora
