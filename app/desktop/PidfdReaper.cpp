#include "app/desktop/PidfdReaper.h"

#include "core/platform/linux/Spawn.h"

namespace pelmora {

PidfdReaper::~PidfdReaper() = default;

void PidfdReaper::watch(std::int32_t pid) {
    // An unreaped child keeps its pid, so the pidfd cannot name another process, even when the child
    // has ended already: then it is readable at once.
    io::UniqueFd pidfd = linux_::openPidfd(pid);
    if (!pidfd) {
        // A kernel without pidfds: reaped now if it has ended, else it stays a zombie once it does.
        linux_::reapIfEnded(pid);
        return;
    }
    auto notifier = std::make_unique<QSocketNotifier>(pidfd.get(), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this, pid] { reap(pid); });
    m_children[pid] = Child{std::move(pidfd), std::move(notifier)};
}

void PidfdReaper::reap(pid_t pid) {
    if (!linux_::reapIfEnded(pid))
        return;
    auto child = m_children.extract(pid);
    if (child.empty())
        return;
    // Its own signal is being delivered: the notifier goes once that returns, its pidfd now.
    QSocketNotifier* notifier = child.mapped().notifier.release();
    notifier->setEnabled(false);
    notifier->deleteLater();
}

} // namespace pelmora
