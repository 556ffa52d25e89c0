#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelmora::testing {

// The test child program started with given arguments, environment and working folder, talked to over
// its standard input and output. Killed and reaped at the end unless the test did so.
class SpawnedChild {
public:
    SpawnedChild(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::string& cwd) {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        int toChild[2];
        int fromChild[2];
        int execed[2]; // closes on exec, so the caller never sees the child before it runs
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0 ||
            ::pipe2(execed, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        m_pid = ::fork();
        if (m_pid < 0)
            throw std::runtime_error("fork failed");
        if (m_pid == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            if (::chdir(cwd.c_str()) == 0)
                ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        ::close(execed[1]);
        char ignored;
        while (::read(execed[0], &ignored, 1) < 0 && errno == EINTR) {
        }
        ::close(execed[0]);
        m_in = toChild[1];
        m_out = fromChild[0];
    }
    ~SpawnedChild() {
        ::close(m_in);
        ::close(m_out);
        if (!m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    SpawnedChild(const SpawnedChild&) = delete;
    SpawnedChild& operator=(const SpawnedChild&) = delete;

    pid_t pid() const { return m_pid; }

    // One line of its output without the line end; empty when it closed or said nothing for a minute.
    std::string readLine() {
        std::string line;
        char c;
        pollfd p{m_out, POLLIN, 0};
        while (::poll(&p, 1, 60000) == 1 && ::read(m_out, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        return line;
    }
    std::string request(const std::string& command) {
        std::string line = command + "\n";
        if (::write(m_in, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return {};
        return readLine();
    }
    void send(const std::string& command) {
        std::string line = command + "\n";
        [[maybe_unused]] auto written = ::write(m_in, line.data(), line.size());
    }

    void kill() { ::kill(m_pid, SIGKILL); }
    void reap() {
        ::waitpid(m_pid, nullptr, 0);
        m_reaped = true;
    }
    // Reaps it when it has ended; its parent is the test, so until then it stays a zombie.
    bool ended() {
        if (!m_reaped && ::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            m_reaped = true;
        return m_reaped;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_reaped = false;
};

} // namespace pelmora::testing
