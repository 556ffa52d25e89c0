#include "core/system/Priority.h"

#include <unordered_map>

namespace pelmora::Priority {

namespace {

// What a change did to the threads it was made to.
struct Changes {
    bool done = false;
    bool refused = false;
};

// Threads that ended meanwhile do not count; with `stopAtRefusal` the first refusal ends the round.
template <class Change>
Changes changeEach(const std::vector<std::int32_t>& tids, bool stopAtRefusal, Change change) {
    Changes changes;
    for (auto tid : tids) {
        switch (change(tid)) {
        case ThreadChange::done:
            changes.done = true;
            break;
        case ThreadChange::gone:
            break;
        case ThreadChange::refused:
            changes.refused = true;
            if (stopAtRefusal)
                return changes;
            break;
        }
    }
    return changes;
}

} // namespace

std::optional<ThreadPriority> lower(PriorityControl& control, std::int32_t pid) {
    if (pid < 2)
        return std::nullopt;
    auto tids = control.threads(pid);
    auto original = tids.empty() ? std::nullopt : control.priority(tids.front());
    if (!original)
        return std::nullopt;
    // The main thread comes first, so that a refusal is met before anything changed.
    auto changes = changeEach(tids, true, [&](std::int32_t tid) { return control.lowerThread(tid); });
    return changes.done && !changes.refused ? original : std::nullopt;
}

bool restore(PriorityControl& control, std::int32_t pid, const ThreadPriority& original) {
    if (pid < 2)
        return false;
    ThreadPriority others = original;
    others.nice.reset();
    auto changes = changeEach(control.threads(pid), false, [&](std::int32_t tid) {
        return control.restoreThread(tid, tid == pid ? original : others);
    });
    return changes.done && !changes.refused;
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
