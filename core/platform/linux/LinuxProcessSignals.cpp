#include "core/platform/linux/LinuxProcessSignals.h"

#include "core/platform/linux/PinnedSignal.h"

#include <csignal>

namespace pelmora::linux_ {

LinuxProcessSignals::LinuxProcessSignals(std::shared_ptr<const platform::Processes> processes)
    : m_processes(std::move(processes)) {}

bool LinuxProcessSignals::send(const ProcessTarget& target, platform::Signal signal) {
    int number = signal == platform::Signal::kill ? SIGKILL : SIGTERM;
    return signalPinned(target.pid, number, [&] {
        auto status = m_processes->status(target.pid);
        return status && status->startTime == target.start;
    });
}

} // namespace pelmora::linux_
