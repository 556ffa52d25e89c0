#include "core/platform/linux/Spawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// glibc 2.36 declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

extern char** environ;

namespace pelmora::linux_ {

namespace {

// One posix_spawn object, destroyed with its scope.
template <class T, int (*init)(T*), int (*destroy)(T*)>
class Scoped {
public:
    Scoped() { m_ok = init(&m_value) == 0; }
    ~Scoped() {
        if (m_ok)
            destroy(&m_value);
    }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

    bool ok() const { return m_ok; }
    T* get() { return &m_value; }

private:
    T m_value;
    bool m_ok = false;
};

using FileActions =
    Scoped<posix_spawn_file_actions_t, posix_spawn_file_actions_init, posix_spawn_file_actions_destroy>;
using Attributes = Scoped<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// posix_spawn takes non-const pointers but never writes through them.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (const auto& s : strings)
        out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

int prepare(const SpawnOptions& options, FileActions& actions, Attributes& attributes) {
    auto* file = actions.get();
    int error = posix_spawn_file_actions_addopen(file, 0, "/dev/null", O_RDONLY, 0);
    if (!error && options.output >= 0)
        error = posix_spawn_file_actions_adddup2(file, options.output, 1);
    else if (!error && !options.logFile.empty())
        error = posix_spawn_file_actions_addopen(file, 1, options.logFile.c_str(),
                                                 O_WRONLY | O_APPEND | O_CREAT, 0644);
    else if (!error)
        error = posix_spawn_file_actions_addopen(file, 1, "/dev/null", O_WRONLY, 0);
    if (!error && !options.logFile.empty() && options.output < 0)
        error = posix_spawn_file_actions_adddup2(file, 1, 2);
    else if (!error)
        error = posix_spawn_file_actions_addopen(file, 2, "/dev/null", O_WRONLY, 0);
    if (!error && !options.workingDirectory.empty())
        error = posix_spawn_file_actions_addchdir_np(file, options.workingDirectory.c_str());

    auto* attr = attributes.get();
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.detach == SpawnOptions::Detach::processGroup)
        flags |= POSIX_SPAWN_SETPGROUP;
    else if (options.detach != SpawnOptions::Detach::none)
        flags |= POSIX_SPAWN_SETSID;
    if (!error)
        error = posix_spawnattr_setsigmask(attr, &none);
    if (!error)
        error = posix_spawnattr_setsigdefault(attr, &all);
    if (!error)
        error = posix_spawnattr_setpgroup(attr, 0);
    if (!error)
        error = posix_spawnattr_setflags(attr, flags);
    return error;
}

} // namespace

std::optional<pid_t> spawn(const SpawnOptions& options, std::error_code* error) {
    FileActions actions;
    Attributes attributes;
    int failed = actions.ok() && attributes.ok() ? prepare(options, actions, attributes) : ENOMEM;
    pid_t pid = 0;
    if (!failed) {
        const auto& arguments =
            options.arguments.empty() ? std::vector<std::string>{options.executable} : options.arguments;
        auto argv = pointers(arguments);
        auto envp = options.environment ? pointers(*options.environment) : std::vector<char*>{};
        auto* env = options.environment ? envp.data() : environ;
        if (options.detach != SpawnOptions::Detach::orphan) {
            failed = posix_spawn(&pid, options.executable.c_str(), actions.get(), attributes.get(),
                                 argv.data(), env);
        } else {
            // Everything was prepared before the fork: the go-between only spawns and reports, as its
            // exit status, posix_spawn's error, the only thing this side learns of the program.
            pid_t between = ::fork();
            if (between == 0) {
                pid_t started = 0;
                ::_exit(posix_spawn(&started, options.executable.c_str(), actions.get(), attributes.get(),
                                    argv.data(), env));
            }
            int status = between < 0 ? 0 : waitFor(between);
            failed = between < 0 ? errno : WIFEXITED(status) ? WEXITSTATUS(status) : ECHILD;
        }
    }
    if (error)
        *error = std::error_code(failed, std::generic_category());
    if (failed)
        return std::nullopt;
    return pid;
}

UniqueFd openPidfd(pid_t pid) {
    return UniqueFd(pid > 0 ? ::pidfd_open(pid, 0) : -1);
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
