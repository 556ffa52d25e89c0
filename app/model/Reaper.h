#pragma once

#include "core/platform/linux/UniqueFd.h"

#include <QSocketNotifier>

#include <map>
#include <memory>
#include <sys/types.h>

namespace pelmora {

// Collects the exit status of the processes this program starts and never waits for, as each one ends,
// so that none stays behind as a zombie. Only the pids handed over are waited for: the other children
// belong to whoever started them and waits for them. Main thread only.
class Reaper {
public:
    Reaper() = default;
    ~Reaper();
    Reaper(const Reaper&) = delete;
    Reaper& operator=(const Reaper&) = delete;

    // A child of this process, started and left to run.
    void watch(pid_t pid);

private:
    void reap(pid_t pid);

    // A pidfd of each child, which turns readable when the child ends, and the notifier watching it,
    // which goes first.
    struct Child {
        linux_::UniqueFd pidfd;
        std::unique_ptr<QSocketNotifier> notifier;
    };
    std::map<pid_t, Child> m_children;
};

} // namespace pelmora
