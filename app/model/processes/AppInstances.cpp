#include "app/model/processes/AppInstances.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace pelmora {

std::vector<RunningApp> appInstances(const std::vector<ProcRow>& rows,
                                     const std::vector<std::string>& bundleIDs) {
    auto ofApp = [&](const ProcRow& row) {
        return row.bundleID && row.appBundlePath &&
               std::find(bundleIDs.begin(), bundleIDs.end(), *row.bundleID) != bundleIDs.end();
    };
    // Most decisions are on commands: no index of the whole sample for them.
    if (bundleIDs.empty() || std::none_of(rows.begin(), rows.end(), ofApp))
        return {};
    std::unordered_map<std::int32_t, const ProcRow*> byPid;
    std::unordered_multimap<std::int32_t, const ProcRow*> children;
    for (const auto& row : rows) {
        byPid.emplace(row.id(), &row);
        children.emplace(row.sample.ppid, &row);
    }
    std::vector<RunningApp> instances;
    for (const auto& row : rows) {
        if (!ofApp(row))
            continue;
        auto parent = byPid.find(row.sample.ppid);
        if (parent != byPid.end() && parent->second != &row && ofApp(*parent->second) &&
            parent->second->bundleID == row.bundleID)
            continue;
        RunningApp instance{
            row.id(), row.sample.startTime, DesktopApp{*row.appBundlePath, *row.bundleID}, {}};
        // The rows are read one after another: a pid that passed to another process meanwhile may make a
        // loop of them.
        std::unordered_set<const ProcRow*> seen{&row};
        std::vector<const ProcRow*> pending{&row};
        while (!pending.empty()) {
            const ProcRow* process = pending.back();
            pending.pop_back();
            if (ofApp(*process) && process->bundleID == row.bundleID)
                instance.processes.push_back({process->id(), process->sample.startTime});
            auto [first, last] = children.equal_range(process->id());
            for (auto child = first; child != last; ++child)
                if (seen.insert(child->second).second)
                    pending.push_back(child->second);
        }
        instances.push_back(std::move(instance));
    }
    return instances;
}

} // namespace pelmora
