#pragma once

#include "core/model/ProcRow.h"

#include <cstdint>
#include <set>
#include <span>

namespace pelmora::Launchd {

// The pids of the rows whose process runs in a service of the user's service manager: the service
// itself and everything it started, since children inherit the unit. The reader learnt that from the
// cgroup it reads once per program image, so nothing is read here.
std::set<std::int32_t> managedPIDs(std::span<const ProcRow> rows);

} // namespace pelmora::Launchd
