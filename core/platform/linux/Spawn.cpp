#include "core/platform/linux/Spawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// glibc 2.36 declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

extern char** environ;

namespace pelmora::linux_ {

namespace {

// execve takes non-const pointers but never writes through them.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (const auto& s : strings)
        out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// Everything the child needs, built before the fork: after it, the child may only make system calls,
// and writes nothing but the stack of the calls it makes.
struct Prepared {
    const SpawnOptions& options;
    std::vector<char*> argv;
    std::vector<char*> envp;
    rlimit openFiles;
};

// Opens the file as descriptor `target`; false with errno on failure.
bool openAs(const char* path, int flags, int target) {
    int fd = ::open(path, flags, 0644);
    if (fd < 0)
        return false;
    if (fd == target)
        return true;
    bool moved = ::dup2(fd, target) == target;
    ::close(fd);
    return moved;
}

bool setUp(const Prepared& prepared) {
    const auto& options = prepared.options;
    // Every signal at its default action before any is let through: this program's handlers must
    // not run in the child.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            ::sigaction(signal, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0)
        return false;
    if (options.detach == SpawnOptions::Detach::processGroup && ::setpgid(0, 0) != 0)
        return false;
    bool ownSession =
        options.detach == SpawnOptions::Detach::session || options.detach == SpawnOptions::Detach::orphan;
    if (ownSession && ::setsid() < 0)
        return false;
    if (!openAs("/dev/null", O_RDONLY, 0))
        return false;
    bool toLog = !options.logFile.empty() && options.output < 0;
    bool output = options.output >= 0 ? ::dup2(options.output, 1) == 1
                  : toLog             ? openAs(options.logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT, 1)
                                      : openAs("/dev/null", O_WRONLY, 1);
    if (!output || !(toLog ? ::dup2(1, 2) == 2 : openAs("/dev/null", O_WRONLY, 2)))
        return false;
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0)
        return false;
    // The program gets the limit this one was started with, not the one it raised for itself; where
    // that cannot be set, the raised one is no reason not to start it.
    ::setrlimit(RLIMIT_NOFILE, &prepared.openFiles);
    return true;
}

// In the forked child: sets it up and becomes the program, or reports errno through `report`, a
// close-on-exec pipe whose end the parent sees close on success.
[[noreturn]] void become(const Prepared& prepared, int report) {
    if (setUp(prepared))
        ::execve(prepared.options.executable.c_str(), prepared.argv.data(), prepared.envp.data());
    int error = errno;
    [[maybe_unused]] auto written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

// Blocks every signal of the calling thread for its scope, so that none reaches a child before its
// handlers are reset.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &m_former);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &m_former, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t m_former;
};

// The child that becomes the program; its pid (the go-between's for an orphan), or -1 with errno.
pid_t startChild(const Prepared& prepared, int report) {
    SignalsHeld held;
    if (prepared.options.detach == SpawnOptions::Detach::orphan) {
        // Started by a go-between that ends at once, so that the service manager adopts it as if the
        // desktop had started it.
        pid_t between = ::fork();
        if (between == 0) {
            pid_t started = ::fork();
            if (started == 0)
                become(prepared, report);
            ::_exit(started < 0 ? 1 : 0);
        }
        return between;
    }
    // This process is large and busy: the child borrows its memory until the exec, rather than marking
    // every page of it copy-on-write.
    pid_t pid = ::vfork();
    if (pid == 0)
        become(prepared, report);
    return pid;
}

} // namespace

rlimit startingOpenFileLimit() {
    static const rlimit limit = [] {
        rlimit current{RLIM_INFINITY, RLIM_INFINITY};
        ::getrlimit(RLIMIT_NOFILE, &current);
        return current;
    }();
    return limit;
}

std::optional<pid_t> spawn(const SpawnOptions& options, std::error_code* error) {
    const auto& arguments =
        options.arguments.empty() ? std::vector<std::string>{options.executable} : options.arguments;
    Prepared prepared{options, pointers(arguments), {}, startingOpenFileLimit()};
    if (options.environment) {
        prepared.envp = pointers(*options.environment);
    } else {
        for (char** variable = environ; *variable; ++variable)
            prepared.envp.push_back(*variable);
        prepared.envp.push_back(nullptr);
    }

    int failed = 0;
    pid_t pid = 0;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        failed = errno;
    } else {
        io::UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
        pid = startChild(prepared, writeEnd.get());
        failed = pid < 0 ? errno : 0;
        writeEnd.reset();
        if (pid > 0) {
            if (options.detach == SpawnOptions::Detach::orphan) {
                int status = waitFor(pid);
                pid = 0;
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                    failed = EAGAIN;
            }
            int reported = 0;
            ssize_t n;
            while ((n = ::read(readEnd.get(), &reported, sizeof reported)) < 0 && errno == EINTR) {
            }
            if (!failed && n == static_cast<ssize_t>(sizeof reported))
                failed = reported;
            if (failed && pid > 0)
                waitFor(pid);
        }
    }
    if (error)
        *error = std::error_code(failed, std::generic_category());
    if (failed)
        return std::nullopt;
    return pid;
}

io::UniqueFd openPidfd(pid_t pid) {
    return io::UniqueFd(pid > 0 ? ::pidfd_open(pid, 0) : -1);
}

int waitFor(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

bool reapIfEnded(pid_t child) {
    return ::waitpid(child, nullptr, WNOHANG) != 0;
}

} // namespace pelmora::linux_
