#pragma once

#include "core/platform/Commands.h"
#include "core/projects/BranchState.h"

#include <string>

namespace pelmora::GitBranch {

// Reads the checked-out branch of the repository at root from its files, following a ".git" file
// ("gitdir: ") and the "commondir" of linked worktrees; starts no process. Blocks the calling thread.
BranchState read(const std::string& root);

// Whether git reports the branch's upstream as "[gone]"; false when git is missing or fails.
bool remoteGone(const platform::Commands& commands, const std::string& root, const std::string& branch);

} // namespace pelmora::GitBranch
