#pragma once

#include <linux/sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

namespace pelmora::testing {

// /bin/sleep started under exactly the pid a test names, as a child of this process, killed and reaped
// when this goes.
class PidTakeover {
public:
    PidTakeover(pid_t pid, const char* seconds) {
        clone_args args{};
        args.exit_signal = SIGCHLD;
        args.set_tid = reinterpret_cast<std::uint64_t>(&pid);
        args.set_tid_size = 1;
        long child = ::syscall(SYS_clone3, &args, sizeof args);
        if (child == 0) {
            ::execl("/bin/sleep", "sleep", seconds, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        m_pid = static_cast<pid_t>(child);
        m_error = child < 0 ? errno : 0;
    }
    ~PidTakeover() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    PidTakeover(const PidTakeover&) = delete;
    PidTakeover& operator=(const PidTakeover&) = delete;

    // -1 when the kernel refused.
    pid_t pid() const { return m_pid; }
    int error() const { return m_error; }
    // Refused for what this machine allows (it takes privileges) or because the pid is in use again.
    bool refusedHere() const {
        return m_error == EPERM || m_error == ENOSYS || m_error == EEXIST || m_error == EINVAL;
    }

private:
    pid_t m_pid = -1;
    int m_error = 0;
};

} // namespace pelmora::testing
