#pragma once

#include "app/model/platform/RunningApps.h"
#include "core/platform/Processes.h"

#include <memory>
#include <string>

namespace pelmora {

// The apps of the desktop, each instance with its processes as the sample that found it has them. A
// polite quit closes the instance's top-level windows through the window manager (_NET_CLOSE_WINDOW), or
// sends SIGTERM to its main process when it shows none; a forced quit sends SIGKILL to each of its
// processes. Signals go through pidfds checked against the start time, so a pid taken over by a new
// process is never hit.
class LinuxRunningApps final : public RunningApps {
public:
    // `display` "" means $DISPLAY; without an X server every polite quit is a SIGTERM.
    explicit LinuxRunningApps(std::shared_ptr<const platform::Processes> processes, std::string display = {});

    void terminate(const RunningApp& instance) override;
    void forceTerminate(const RunningApp& instance) override;
    bool isTerminated(const RunningApp& instance) override;
    // Runs the entry's Exec without a shell, detached in a session of its own, with no terminal and
    // without the caller's activation token, so that the window manager does not raise it.
    std::optional<std::string> open(const std::string& bundlePath) override;

private:
    std::shared_ptr<const platform::Processes> m_processes;
    std::string m_display;
};

} // namespace pelmora
