#pragma once

#include <optional>
#include <string>

namespace pelmora {

// The branch a repository has checked out, as its files tell.
struct BranchState {
    // The short name after "refs/heads/"; none without a readable repository or on a detached HEAD.
    std::optional<std::string> branch;
    // The branch has neither a loose ref nor a packed one; false when there is no branch.
    bool deleted = false;

    bool operator==(const BranchState&) const = default;
};

} // namespace pelmora
