#include "core/model/Protection.h"

#include <unordered_map>

namespace pelmora {

Shield Protection::shield(std::int32_t pid) const {
    if (pid < 2)
        return Shield::kernel;
    if (pid == selfPID)
        return Shield::self;
    if (session.contains(pid))
        return Shield::session;
    return Shield::none;
}

Shield Protection::shield(const ProcSample& sample) const {
    if (auto byPid = shield(sample.pid); byPid != Shield::none)
        return byPid;
    if (sample.uid != uid)
        return Shield::otherUser;
    if (sample.isSystem())
        return Shield::system;
    return Shield::none;
}

std::string leftAloneBecause(Shield shield) {
    switch (shield) {
    case Shield::none:
        return {};
    case Shield::kernel:
        return "it is the kernel or init";
    case Shield::self:
        return "it is Pelmora itself";
    case Shield::otherUser:
        return "it belongs to another user";
    case Shield::session:
        return "the desktop session depends on it";
    case Shield::system:
        return "it is part of the system";
    }
    return {};
}

std::set<std::int32_t> sessionProcesses(const std::vector<ProcRow>& rows, std::int32_t selfPID,
                                        const std::vector<std::int32_t>& anchors) {
    std::unordered_map<std::int32_t, std::int32_t> parents;
    for (const auto& row : rows)
        parents.try_emplace(row.sample.pid, row.sample.ppid);
    std::set<std::int32_t> out;
    auto climb = [&](std::int32_t pid) {
        // A pid already in the set has had its ancestors added, which also ends a loop of parent links.
        while (pid >= 2 && out.insert(pid).second) {
            auto parent = parents.find(pid);
            if (parent == parents.end())
                break;
            pid = parent->second;
        }
    };
    climb(selfPID);
    for (auto anchor : anchors)
        climb(anchor);
    return out;
}

} // namespace pelmora
