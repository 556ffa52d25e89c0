#pragma once

#include <sys/types.h>

#include <fstream>
#include <sstream>
#include <string>

namespace pelmora::testing {

// True while the process sleeps with no signal pending and is not on its way out. A kill() has queued its
// signal by the time it returns, and a process sent one that ends it never gets back to that state, so
// waiting for it shows that nothing was sent, without waiting for a fixed time.
inline bool asleepWithoutSignals(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return false;
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    char state = 0;
    long ppid = 0, group = 0, session = 0, tty = 0, foreground = 0;
    unsigned long flags = 0;
    constexpr unsigned long exiting = 0x4; // PF_EXITING
    if (!(fields >> state >> ppid >> group >> session >> tty >> foreground >> flags) || state != 'S' ||
        (flags & exiting) != 0)
        return false;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    bool pendingRead = false;
    for (std::string entry; std::getline(status, entry);) {
        if (entry.starts_with("SigPnd:") || entry.starts_with("ShdPnd:")) {
            if (std::stoull(entry.substr(7), nullptr, 16) != 0)
                return false;
            pendingRead = true;
        }
    }
    return pendingRead;
}

} // namespace pelmora::testing
