#pragma once

#include "core/model/ProcessTarget.h"

namespace pelmora::platform {

enum class Signal {
    // Asks the process to end (SIGTERM); it may clean up or ignore it.
    terminate,
    // Ends it without asking (SIGKILL).
    kill,
};

// Signals aimed at one incarnation of a process each.
class ProcessSignals {
public:
    virtual ~ProcessSignals() = default;

    // Sends the signal when the target's pid still names the target: a pid that has ended (a zombie
    // included) or now belongs to another process gets nothing. True when the signal went out.
    virtual bool send(const ProcessTarget& target, Signal signal) = 0;
};

} // namespace pelmora::platform
