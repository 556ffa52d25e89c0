#include "core/projects/Launchd.h"

namespace pelmora::Launchd {

std::set<std::int32_t> managedPIDs(std::span<const ProcRow> rows) {
    std::set<std::int32_t> pids;
    for (const auto& row : rows)
        if (row.sample.userService)
            pids.insert(row.sample.pid);
    return pids;
}

} // namespace pelmora::Launchd
