#pragma once

#include "core/model/ProcSample.h"

#include <optional>
#include <string>

namespace pelmora {

// A sample with what the system derives for it. Rows are identified by pid in lists.
struct ProcRow {
    ProcSample sample;
    double cpuPercent = 0;
    Date unusedSince;
    std::optional<std::string> appBundlePath;
    std::optional<std::string> bundleID;
    std::optional<std::string> project;
    std::optional<std::string> claudeSession;
    double perfPercent = 0;

    std::int32_t id() const { return sample.pid; }

    bool operator==(const ProcRow&) const = default;
};

} // namespace pelmora
