#pragma once

#include "core/model/ProcRow.h"
#include "core/platform/PriorityControl.h"
#include "core/system/Lowered.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace pelmora::Priority {

// Puts every thread of a process in the background; what its main thread ran at before. None for a pid
// below 2 (0 would be the caller, 1 the init process), a process that cannot be listed or read, or a
// refusal.
std::optional<ThreadPriority> lower(PriorityControl& control, std::int32_t pid);

// Gives every thread of a process the scheduling and I/O priority of `original`, the main thread also its
// nice value (the kernel kept the others'). False for a pid below 2, a process that cannot be listed,
// or a refusal of any part; every part that can be given back is, so a refused process may keep only
// its background scheduling.
bool restore(PriorityControl& control, std::int32_t pid, const ThreadPriority& original);

struct Review {
    // Lowered processes used since they were lowered.
    std::vector<std::int32_t> restore;
    // Lowered processes that ended, or whose pid now belongs to another process.
    std::vector<std::int32_t> gone;

    bool operator==(const Review&) const = default;
};

// Which lowered processes to restore and which to forget, each in ascending pid order. Changes
// nothing itself.
Review review(const std::map<std::int32_t, Lowered>& lowered, const std::vector<ProcRow>& rows);

} // namespace pelmora::Priority
