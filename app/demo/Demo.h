#pragma once

#include "app/model/BranchStatus.h"
#include "app/model/Histories.h"
#include "app/model/LoadPoint.h"
#include "app/model/Snapshot.h"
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

// The made-up world that demo mode shows instead of the machine.
namespace pelmora::Demo {

struct State {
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
};

// The world as it stands at `now`; reads and writes nothing.
State state(Date now);

} // namespace pelmora::Demo
