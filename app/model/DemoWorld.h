#pragma once

#include "app/model/history/Histories.h"
#include "app/model/history/LoadPoint.h"
#include "app/model/projects/BranchStatus.h"
#include "app/model/sampling/Snapshot.h"
#include "core/history/Moment.h"
#include "core/projects/Container.h"
#include "core/projects/ParkedProject.h"
#include "core/rules/Rule.h"
#include "core/store/ActivityEntry.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pelmora {

// A made-up world that demo mode shows instead of the machine: every property the model would otherwise
// sample, load or probe.
struct DemoWorld {
    Snapshot snapshot;
    Histories::Series history;
    std::vector<LoadPoint> loadHistory;
    std::vector<Moment> moments;
    std::vector<Rule> rules;
    std::vector<ActivityEntry> activity;
    std::vector<ParkedProject> parked;
    std::vector<Container> containers;
    std::map<std::string, BranchStatus> branches;
    std::map<std::int32_t, std::vector<int>> ports;
    std::int64_t swapGrowth = 0;
    std::set<std::string> selectedLines;
    // Desktop entry path to the app's name. The world's apps need not be installed, so their names
    // come with it.
    std::map<std::string, std::string> appNames;
};

} // namespace pelmora
