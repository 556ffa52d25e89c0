#pragma once

#include "core/platform/linux/Backend.h"

#include "core/io/UniqueFd.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

// Starting processes and collecting them when they end.
namespace pelmora::linux_ {

struct SpawnOptions {
    enum class Detach {
        // In this process's group and session.
        none,
        // A process group of its own, so that it can be killed with everything it starts.
        processGroup,
        // A session of its own, out of reach of this program's terminal and its signals.
        session,
        // A session of its own and not this program's child: a short-lived go-between starts it and
        // ends, so that the service manager adopts it as if the desktop had started it. Nobody waits
        // for it here.
        orphan,
    };

    // A path, never looked up in PATH.
    std::string executable;
    // argv, argv[0] first; empty gives the executable alone.
    std::vector<std::string> arguments;
    // NAME=value strings; none passes this process's environment on.
    std::optional<std::vector<std::string>> environment;
    // "" keeps this process's working folder.
    std::string workingDirectory;
    // Standard output goes to this descriptor when it is not -1, else to the log file when one is
    // named, else to /dev/null. Standard error goes to the log file or /dev/null; standard input always
    // reads /dev/null.
    int output = -1;
    // Appended to, created 0644 when missing.
    std::string logFile;
    Detach detach = Detach::none;
};

// The limit of open files this program was started with: read the first time it is asked, which must be
// before the program raises its own.
rlimit startingOpenFileLimit();

// Starts the program with nothing blocked, every signal at its default action and the starting limit of
// open files, whatever this process blocks, ignores or raised for itself (a clean quit on SIGTERM, no
// death on SIGPIPE, room for many descriptors). Its pid (0 for an orphan,
// whose pid is not learnt), or none with the reason in `error` when one is given. Unless it is an
// orphan, the caller must collect it once it ends (waitFor, reapIfEnded).
std::optional<pid_t> spawn(const SpawnOptions& options, std::error_code* error = nullptr);

// A pidfd of the process, readable once it ends; holds nothing when the kernel gives none. For a child
// not yet collected, the pid cannot pass to another process meanwhile.
io::UniqueFd openPidfd(pid_t pid);
// Waits until the child ends and collects it; its wait status.
int waitFor(pid_t child);
// Collects the child when it has ended; false while it runs.
bool reapIfEnded(pid_t child);

} // namespace pelmora::linux_
