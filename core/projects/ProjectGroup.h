#pragma once

#include "core/model/ProcRow.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelmora {

// One running project: its processes that the user may stop or park, and how many others it has.
struct ProjectGroup {
    // The project's root folder, exactly as the rows carry it.
    std::string root;
    // Ascending by pid; never empty.
    std::vector<ProcRow> rows;
    // The project's processes owned by an agent session or a user service, counted but not listed.
    std::int64_t leftAlone = 0;

    bool operator==(const ProjectGroup&) const = default;
};

} // namespace pelmora
