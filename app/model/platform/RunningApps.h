#pragma once

#include "app/model/platform/DesktopApp.h"
#include "core/model/ProcessTarget.h"
#include "core/store/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelmora {

// One running instance of an app: its main process (the first of the app's processes down the process
// tree) together with the helpers it started.
struct RunningApp {
    std::int32_t pid = 0;
    // Start time of the main process; with the pid it names the incarnation, so a reused pid is never
    // taken for the instance.
    Date startTime;
    DesktopApp app;
    // Its processes as the sample that found it has them: the main one first, then the app's processes
    // that descend from it.
    std::vector<ProcessTarget> processes;

    bool operator==(const RunningApp&) const = default;
};

// Quitting and opening the desktop's apps. A call may read /proc or wait on the desktop (the X server, a
// desktop entry in the home folder): the model makes them off the main thread, from more than one.
class RunningApps {
public:
    virtual ~RunningApps() = default;

    // Asks the app to quit and returns at once; it may ask the user to save or refuse.
    virtual void terminate(const RunningApp& instance) = 0;
    // Ends every process of the instance without asking.
    virtual void forceTerminate(const RunningApp& instance) = 0;
    // True once the instance's main process has ended.
    virtual bool isTerminated(const RunningApp& instance) = 0;
    // Starts the app of a desktop entry in the background, without bringing it to the front. None when
    // it started, else a sentence that says why not.
    virtual std::optional<std::string> open(const std::string& bundlePath) = 0;
};

} // namespace pelmora
