#pragma once

#include "app/model/platform/RunningApps.h"
#include "core/model/ProcRow.h"

#include <string>
#include <vector>

namespace pelmora {

// The running instances of the apps with those desktop file ids, as the rows of one sample have them,
// without reading anything more: each of an app's processes whose parent is none of that app's is the
// main process of an instance, which holds with it the app's processes that descend from it (a
// terminal's shells descend from the terminal but are commands, not the app). In the order of the rows.
std::vector<RunningApp> appInstances(const std::vector<ProcRow>& rows,
                                     const std::vector<std::string>& bundleIDs);

} // namespace pelmora
