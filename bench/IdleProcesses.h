#pragma once

#include <csignal>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelmora::bench {

// Idle processes with command lines of their own, as a busy desktop runs them: each a sleep named like
// a server or a worker. They end with the program.
class IdleProcesses {
public:
    explicit IdleProcesses(int count) {
        const char* kinds[] = {"node", "python3", "postgres", "worker", "language-server", "ruby"};
        for (int i = 0; i < count; ++i) {
            std::string name = "idle-" + std::string(kinds[i % 6]) + "-" + std::to_string(i);
            std::string seconds = std::to_string(86400 + i);
            pid_t parent = ::getpid();
            pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent)
                    ::_exit(0);
                ::execl("/bin/sleep", name.c_str(), seconds.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~IdleProcesses() {
        for (auto pid : m_pids)
            ::kill(pid, SIGKILL);
        for (auto pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }
    IdleProcesses(const IdleProcesses&) = delete;
    IdleProcesses& operator=(const IdleProcesses&) = delete;

private:
    std::vector<pid_t> m_pids;
};

} // namespace pelmora::bench
