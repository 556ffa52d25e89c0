#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace pelmora::Launchd {

// The pids of the processes that run in a service of a user's service manager: the service itself and
// everything it started, since children inherit the unit. Read from the cgroup file of every process
// below procRoot; empty when procRoot cannot be listed. Blocks the calling thread.
std::set<std::int32_t> managedPIDs(const std::string& procRoot = "/proc");

} // namespace pelmora::Launchd
