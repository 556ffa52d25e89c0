#pragma once

#include "core/platform/PriorityControl.h"

#include <string>

namespace pelmora::linux_ {

// SCHED_IDLE with the idle I/O class for the background; SCHED_OTHER with best-effort I/O out of it.
// The kernel lets an unprivileged owner leave SCHED_IDLE only within the process's RLIMIT_NICE.
class LinuxPriorityControl : public PriorityControl {
public:
    explicit LinuxPriorityControl(std::string procRoot = "/proc");

    std::vector<std::int32_t> threads(std::int32_t pid) override;
    ThreadChange lowerThread(std::int32_t tid) override;
    ThreadChange restoreThread(std::int32_t tid) override;

private:
    std::string m_procRoot;
};

} // namespace pelmora::linux_
