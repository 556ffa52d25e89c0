#pragma once

#include "core/platform/linux/Backend.h"

#include "core/platform/ProcessSignals.h"
#include "core/platform/Processes.h"

#include <memory>

namespace pelmora::linux_ {

// Signals through pidfds, each checked against the start time that `processes` reads for the pid, so
// that the check and the start times of the samples agree to the microsecond.
class LinuxProcessSignals : public platform::ProcessSignals {
public:
    explicit LinuxProcessSignals(std::shared_ptr<const platform::Processes> processes);

    bool send(const ProcessTarget& target, platform::Signal signal) override;

private:
    std::shared_ptr<const platform::Processes> m_processes;
};

} // namespace pelmora::linux_
