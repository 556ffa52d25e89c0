#pragma once

// For tests that link the Linux backend: this machine's processes as the rule engine sees them.

#include "core/model/Protection.h"
#include "core/platform/linux/LinuxProcesses.h"
#include "core/rules/RuleEngine.h"
#include "core/system/ProcessReader.h"

#include <unistd.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace pelmora::testing {

// Every process of the machine now, judged by this test process as Pelmora, with the session that
// `anchors` name.
inline World machineWorld(const std::vector<std::int32_t>& anchors) {
    linux_::LinuxProcesses processes;
    ProcessReader reader(processes);
    std::vector<ProcRow> rows;
    for (auto& sample : reader.readAll()) {
        ProcRow row;
        row.sample = std::move(sample);
        rows.push_back(std::move(row));
    }
    World world;
    world.rows = std::move(rows);
    world.protection.selfPID = ::getpid();
    world.protection.uid = ::geteuid();
    world.protection.session = sessionProcesses(world.rows, ::getpid(), anchors);
    return world;
}

} // namespace pelmora::testing
