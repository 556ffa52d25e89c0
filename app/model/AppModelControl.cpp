#include "app/model/AppModel.h"
#include "core/system/Priority.h"

#include <algorithm>

namespace pelmora {

bool AppModel::lowerPriority(const std::vector<std::int32_t>& pids) {
    Date now = m_services.clock->now();
    auto lowered = m_lowered;
    bool any = false;
    for (auto pid : pids) {
        auto row = std::find_if(m_snapshot.rows.begin(), m_snapshot.rows.end(),
                                [pid](const ProcRow& r) { return r.id() == pid; });
        if (row == m_snapshot.rows.end() || !Priority::lower(*m_services.priority, pid))
            continue;
        lowered[pid] = Lowered{row->sample.startTime, now};
        any = true;
    }
    setLowered(std::move(lowered));
    return any;
}

// A restore the kernel refuses leaves the process in the background band, so it stays in `lowered`.
void AppModel::restorePriority(const std::vector<std::int32_t>& pids) {
    auto lowered = m_lowered;
    for (auto pid : pids)
        if (lowered.contains(pid) && Priority::restore(*m_services.priority, pid))
            lowered.erase(pid);
    setLowered(std::move(lowered));
}

} // namespace pelmora
