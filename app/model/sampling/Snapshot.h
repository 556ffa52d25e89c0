#pragma once

#include "core/claude/ClaudeWorker.h"
#include "core/model/Protection.h"
#include "core/model/SharedRows.h"
#include "core/store/Date.h"
#include "core/system/CPULoad.h"
#include "core/system/SystemMemory.h"

#include <vector>

namespace pelmora {

// One sample of the whole machine, as every view and every step of a tick reads it.
struct Snapshot {
    // When the sample began, read right before the processes.
    Date date;
    SystemMemory memory;
    // Between the previous sample and this one.
    CPULoad cpu;
    // One per readable process, with its Claude session label and project root filled in; shared with
    // the rules and suggestions of the tick.
    SharedRows rows;
    std::vector<ClaudeWorker> claude;
    // Which of the rows nothing may act on.
    Protection protection;

    // What the model shows before its first sample: nothing read yet, dated `date`.
    static Snapshot empty(Date date) {
        Snapshot snapshot;
        snapshot.date = date;
        return snapshot;
    }
};

} // namespace pelmora
