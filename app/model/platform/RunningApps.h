#pragma once

#include "app/model/platform/DesktopApp.h"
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

    bool operator==(const RunningApp&) const = default;
};

// The running apps of the desktop, and quitting and opening them.
class RunningApps {
public:
    virtual ~RunningApps() = default;

    // Every running instance of the apps with that desktop file id.
    virtual std::vector<RunningApp> running(const std::string& bundleID) = 0;
    // Asks the app to quit and returns at once; it may ask the user to save or refuse.
    virtual void terminate(const RunningApp& instance) = 0;
    // Ends every process of the instance without asking.
    virtual void forceTerminate(const RunningApp& instance) = 0;
    // True once the instance's main process has ended.
    virtual bool isTerminated(const RunningApp& instance) = 0;
    // Starts the app of a desktop entry in the background, without bringing it to the front. None when
    // it started, else a sentence that says why not.
    virtual std::optional<std::string> open(const std::string& bundlePath) = 0;
    // The desktop file id of the application entry at that path; none when the file is no such entry.
    virtual std::optional<std::string> bundleIdentifier(const std::string& bundlePath) = 0;
};

} // namespace pelmora
