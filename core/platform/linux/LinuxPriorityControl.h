#pragma once

#include "core/platform/linux/Backend.h"

#include "core/platform/PriorityControl.h"

#include <string>

namespace pelmora::linux_ {

// SCHED_IDLE with the idle I/O class for the background; what the thread had before out of it.
// The kernel lets an unprivileged owner leave SCHED_IDLE only within the process's RLIMIT_NICE.
class LinuxPriorityControl : public PriorityControl {
public:
    explicit LinuxPriorityControl(std::string procRoot = "/proc");

    std::vector<std::int32_t> threads(std::int32_t pid) override;
    std::optional<ThreadPriority> priority(std::int32_t tid) override;
    ThreadChange lowerThread(std::int32_t tid) override;
    ThreadChange restoreThread(std::int32_t tid, const ThreadPriority& to) override;

private:
    std::string m_procRoot;
};

// restoreThread with system calls alone, safe in a signal handler.
ThreadChange restoreThreadPriority(std::int32_t tid, const ThreadPriority& to);
// Priority::restore of every thread of a process under /proc, safe in a signal handler.
void restoreProcessPriority(std::int32_t pid, const ThreadPriority& original);

} // namespace pelmora::linux_
