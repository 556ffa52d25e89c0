#include "core/platform/linux/LinuxCommands.h"

#include "core/platform/linux/Spawn.h"
#include "core/text/Utf8.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>

namespace pelmora::linux_ {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until fd is readable or the deadline passes; false on the deadline.
bool waitReadable(int fd, Clock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

std::optional<std::string> LinuxCommands::run(const std::string& executable,
                                              const std::vector<std::string>& args) const {
    int ends[2];
    // Close-on-exec, so that tools started by other threads meanwhile do not hold the pipe open.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    io::UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
    SpawnOptions options;
    options.executable = executable;
    options.arguments.push_back(executable);
    options.arguments.insert(options.arguments.end(), args.begin(), args.end());
    options.output = writeEnd.get();
    options.detach = SpawnOptions::Detach::processGroup;
    auto started = spawn(options);
    writeEnd.reset();
    if (!started)
        return std::nullopt;
    pid_t pid = *started;
    io::UniqueFd exited = openPidfd(pid);
    auto deadline = Clock::now() + m_timeout;

    std::string bytes;
    bool finished = false;
    for (;;) {
        if (!waitReadable(readEnd.get(), deadline))
            break;
        char buffer[16384];
        ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            // Without a pidfd (an old kernel, or one refused) this wait cannot time out.
            finished = exited.get() < 0 || waitReadable(exited.get(), deadline);
            break;
        } else if (errno != EINTR) {
            break;
        }
    }
    if (!finished) {
        ::kill(-pid, SIGKILL);
        // Also when it left the group; it is not reaped yet, so the pid is still its own.
        ::kill(pid, SIGKILL);
    }
    int status = waitFor(pid);
    if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return utf8::sanitize(bytes);
}

std::optional<std::int32_t> LinuxCommands::start(const ParkedCommand& command,
                                                 const std::filesystem::path& log) const {
    // Its folder is part of the command: without one it would run in ours.
    if (command.cwd.empty())
        return std::nullopt;
    std::error_code ignored;
    std::filesystem::create_directories(log.parent_path(), ignored);

    SpawnOptions options;
    options.executable = command.executable;
    options.arguments = command.args;
    options.environment = command.env;
    options.workingDirectory = command.cwd;
    options.logFile = log.string();
    options.detach = SpawnOptions::Detach::session;
    auto pid = spawn(options);
    if (!pid)
        return std::nullopt;
    return *pid;
}

} // namespace pelmora::linux_
