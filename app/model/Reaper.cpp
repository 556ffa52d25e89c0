#include "app/model/Reaper.h"

#include "core/platform/linux/Spawn.h"

namespace pelmora {

Reaper::~Reaper() = default;

void Reaper::watch(pid_t pid) {
    // An unreaped child keeps its pid, so the pidfd cannot name another process, even when the child
    // has ended already: then it is readable at once.
    linux_::UniqueFd pidfd = linux_::openPidfd(pid);
    if (!pidfd) {
        // A kernel without pidfds: reaped now if it has ended, else it stays a zombie once it does.
        linux_::reapIfEnded(pid);
        return;
    }
    auto notifier = std::make_unique<QSocketNotifier>(pidfd.get(), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this, pid] { reap(pid); });
    m_children[pid] = Child{std::move(pidfd), std::move(notifier)};
}

void Reaper::reap(pid_t pid) {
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
