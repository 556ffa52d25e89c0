/*
 * Starts test programs with posix_spawnp, each in a process group whose id is its own pid.
 * Standard input comes from /dev/null, standard output is piped or discarded, and standard error
 * is discarded unless PELMORA_TEST_VERBOSE is set. The environment is the test's own, merged with
 * overrides. The destructor ends the whole group in steps, checking before each step that some
 * member that is not a zombie still runs, then reaps the program through wait, which caches the
 * status. run chains start, readLine and wait for a program that runs to its end.
 */
#include "app/support/Child.h"
#include "support/EventLoop.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace pelmora::testing {

namespace {

// An inherited entry is dropped when an override has the same name (the text before its first
// '='), and every override is appended at the end. With "HOME=/h" inherited and "HOME=/t" given,
// only "HOME=/t" remains.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides) {
    std::vector<std::string> out;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& o : overrides)
            replaced = replaced || std::string_view(o).substr(0, o.find('=')) == name;
        if (!replaced)
            out.emplace_back(text);
    }
    out.insert(out.end(), overrides.begin(), overrides.end());
    return out;
}

// The pointers point into the strings' own buffers, so `strings` must outlive the array and must
// not be resized. The trailing nullptr ends the list, as posix_spawnp expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

std::unique_ptr<Child> Child::start(const std::vector<std::string>& argv,
                                    const std::vector<std::string>& environment, bool captureOutput) {
    int pipe[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends out of the program; only the copy made on descriptor 1 by
    // adddup2 survives the exec.
    if (captureOutput && ::pipe2(pipe, O_CLOEXEC) != 0)
        return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (captureOutput)
        posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!std::getenv("PELMORA_TEST_VERBOSE"))
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // With group 0 the child's group id equals its pid, which lets the destructor reach the group
    // as -m_pid and through groupMembers(m_pid).
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    // These are copies because pointers() needs mutable strings, and they stay alive until
    // posix_spawnp has returned.
    std::vector<std::string> arguments = argv;
    std::vector<std::string> variables = mergedEnvironment(environment);
    auto argPointers = pointers(arguments);
    auto envPointers = pointers(variables);
    pid_t pid = -1;
    int error = ::posix_spawnp(&pid, argv.front().c_str(), &actions, &attributes, argPointers.data(),
                               envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent closes its write end so that readLine sees end of file once the program and its
    // children close their output.
    if (captureOutput)
        ::close(pipe[1]);
    if (error != 0) {
        if (captureOutput)
            ::close(pipe[0]);
        return nullptr;
    }
    // new is used because the constructor is private, out of reach of make_unique.
    std::unique_ptr<Child> child(new Child);
    child->m_pid = pid;
    child->m_output = captureOutput ? pipe[0] : -1;
    return child;
}

Child::~Child() {
    // The group outlives the program when a child of it still runs (sway's Xwayland, a shell's
    // background job), so it is ended whether or not the program has. Each step is only taken while
    // some process of the group runs: an unused group id may be taken by another group.
    auto ended = [&](std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            wait(0ms);
            // No process of the group at all, which is the usual case; else none but zombies.
            if ((::kill(-m_pid, 0) != 0 && errno == ESRCH) || groupMembers(m_pid).empty())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
    };
    // A zero timeout checks once without sleeping. Each pass of `ended` also calls wait(0ms),
    // which reaps the program once it exits.
    if (!ended(0ms)) {
        ::kill(-m_pid, SIGTERM);
        if (!ended(3s)) {
            ::kill(-m_pid, SIGKILL);
            ended(10s);
        }
    }
    // A program that is a zombie still has to be reaped.
    wait(10s);
    if (m_output >= 0)
        ::close(m_output);
}

std::optional<std::string> Child::readLine(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Whole lines already buffered are handed out before the pipe is polled again.
        if (auto end = m_buffer.find('\n'); end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        if (m_output < 0)
            return std::nullopt;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        pollfd fd{m_output, POLLIN, 0};
        // A deadline already passed gives a zero poll timeout: the pipe is checked once without
        // blocking.
        int ready = ::poll(&fd, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char chunk[512];
        ssize_t n = ::read(m_output, chunk, sizeof chunk);
        // End of file or an error ends reading. Text left without a trailing newline stays in
        // m_buffer and is never returned.
        if (n <= 0)
            return std::nullopt;
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_status) {
        int status = 0;
        pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        // ECHILD means no child is left to wait for, and status stays 0, so the result is 0. A
        // program ended by SIGTERM (15) gives 128 + 15 = 143.
        if (done == m_pid || (done < 0 && errno == ECHILD))
            m_status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        else if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        else
            std::this_thread::sleep_for(5ms);
    }
    return m_status;
}

std::vector<pid_t> groupMembers(pid_t group) {
    std::vector<pid_t> members;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // This skips the entries of /proc that are not pids, such as "self".
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "pid (comm) state ppid pgrp ...": the name may hold blanks and parentheses, its last ")" ends it.
        // Read with read(2): a process that ends meanwhile fails the read with ESRCH, which an ifstream
        // would throw from.
        std::string stat;
        if (int fd = ::open((entry.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            char buffer[1024];
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            ::close(fd);
            if (got > 0)
                stat.assign(buffer, static_cast<std::size_t>(got));
        }
        // When the read failed, stat is empty, no ')' is found, and the entry is skipped.
        auto end = stat.rfind(')');
        if (end == std::string::npos)
            continue;
        char state = 0;
        long parent = 0;
        long processGroup = 0;
        // After the name come the state, the parent pid and the group id. Zombies ('Z') and dead
        // entries ('X') are not counted as members.
        if (std::sscanf(stat.c_str() + end + 1, " %c %ld %ld", &state, &parent, &processGroup) == 3 &&
            processGroup == group && state != 'Z' && state != 'X')
            members.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return members;
}

std::optional<std::string> findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    // This fallback list is searched when PATH is unset.
    std::string_view folders = path ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        std::string_view folder = folders.substr(0, folders.find(':'));
        // min() handles the last folder, which has no ':' after it. Empty folders, as from "a::b",
        // are skipped below.
        folders.remove_prefix(std::min(folders.size(), folder.size() + 1));
        auto candidate = std::filesystem::path(folder) / name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return std::nullopt;
}

std::string missingPrograms(const std::vector<std::string>& names) {
    std::string missing;
    for (const auto& name : names)
        if (!findProgram(name))
            missing += (missing.empty() ? "" : " ") + name;
    return missing;
}

std::optional<std::string> run(const std::vector<std::string>& argv,
                               const std::vector<std::string>& environment,
                               std::chrono::milliseconds timeout) {
    auto child = Child::start(argv, environment, true);
    if (!child)
        return std::nullopt;
    std::string output;
    // Each line gets the full timeout, and wait gets another, so the whole run can take longer
    // than `timeout`.
    while (auto line = child->readLine(timeout))
        output += *line + "\n";
    auto status = child->wait(timeout);
    // On failure the output read so far is discarded. Returning destroys the child, which ends its
    // whole group.
    if (!status || *status != 0)
        return std::nullopt;
    return output;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // The timeout is narrowed to int milliseconds for spinUntil.
    return spinUntil(done, static_cast<int>(timeout.count()));
}

} // namespace pelmora::testing
