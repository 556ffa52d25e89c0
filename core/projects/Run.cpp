#include "core/projects/Run.h"

#include "core/platform/linux/Spawn.h"

#include "core/text/Utf8.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pelmora {

namespace {

using Clock = std::chrono::steady_clock;

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return m_fd; }
    void reset() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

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

std::optional<pid_t> spawn(const std::string& executable, const std::vector<std::string>& args, int output) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
    ::posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Its own process group, so that a hung tool can be killed with whatever it started.
    ::posix_spawnattr_setpgroup(&attr, 0);
    linux_::setFlagsWithCleanSignals(&attr, POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    int failed = ::posix_spawn(&pid, executable.c_str(), &actions, &attr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    if (failed)
        return std::nullopt;
    return pid;
}

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

std::optional<std::string> run(const std::string& executable, const std::vector<std::string>& args,
                               std::chrono::milliseconds timeout) {
    int ends[2];
    // Close-on-exec, so that tools started by other threads meanwhile do not hold the pipe open.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    Fd readEnd(ends[0]), writeEnd(ends[1]);
    auto started = spawn(executable, args, writeEnd.get());
    writeEnd.reset();
    if (!started)
        return std::nullopt;
    pid_t pid = *started;
    Fd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    auto deadline = Clock::now() + timeout;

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
    int status = reap(pid);
    if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return utf8::sanitize(bytes);
}

} // namespace pelmora
