#include "core/system/Priority.h"

#include <unordered_map>

namespace pelmora::Priority {

namespace {

// Changes every thread, stopping at the first refusal; threads that ended meanwhile do not count.
bool changeAll(PriorityControl& control, std::int32_t pid,
               ThreadChange (PriorityControl::*change)(std::int32_t)) {
    if (pid < 2)
        return false;
    bool changed = false;
    for (auto tid : control.threads(pid)) {
        switch ((control.*change)(tid)) {
        case ThreadChange::done:
            changed = true;
            break;
        case ThreadChange::gone:
            break;
        case ThreadChange::refused:
            return false;
        }
    }
    return changed;
}

} // namespace

bool lower(PriorityControl& control, std::int32_t pid) {
    return changeAll(control, pid, &PriorityControl::lowerThread);
}

bool restore(PriorityControl& control, std::int32_t pid) {
    return changeAll(control, pid, &PriorityControl::restoreThread);
}

Review review(const std::map<std::int32_t, Lowered>& lowered, const std::vector<ProcRow>& rows) {
    std::unordered_map<std::int32_t, const ProcRow*> byPid;
    for (const auto& row : rows)
        byPid.try_emplace(row.sample.pid, &row);
    Review result;
    for (const auto& [pid, entry] : lowered) {
        auto it = byPid.find(pid);
        if (it == byPid.end() || it->second->sample.startTime != entry.start)
            result.gone.push_back(pid);
        else if (it->second->unusedSince > entry.at)
            result.restore.push_back(pid);
    }
    return result;
}

} // namespace pelmora::Priority
