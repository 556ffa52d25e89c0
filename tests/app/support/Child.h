#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pelmora::testing {

using namespace std::chrono_literals;

// A program a test starts, in a process group of its own. Going out of scope ends every process of the
// group, whichever ended first, the program's own children included (SIGTERM, then SIGKILL to what is
// left), and reaps the program.
class Child {
public:
    // argv[0] is looked up in PATH. `environment` holds "NAME=value" entries that override the test's
    // own. With `captureOutput` its standard output can be read; otherwise it goes to /dev/null, like
    // its standard error (kept when PELMORA_TEST_VERBOSE is set, to see why a peer failed).
    static std::unique_ptr<Child> start(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& environment = {},
                                        bool captureOutput = false);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return m_pid; }
    // The next line of standard output; none at its end or after the timeout.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = 60s);
    // The exit status once it ended (128 + signal when a signal ended it); none after the timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout = 60s);

private:
    Child() = default;

    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_buffer;
    std::optional<int> m_status;
};

// The processes of that process group that still run (zombies are done), in no order.
std::vector<pid_t> groupMembers(pid_t group);

// The full path of a program in PATH; none when it is not installed.
std::optional<std::string> findProgram(const std::string& name);
// The programs of the list that are not installed, joined by blanks; "" when all are there.
std::string missingPrograms(const std::vector<std::string>& names);

// Runs a program to its end and gives its standard output; none when it failed or took too long.
std::optional<std::string> run(const std::vector<std::string>& argv,
                               const std::vector<std::string>& environment = {},
                               std::chrono::milliseconds timeout = 60s);

// Runs the main thread's event loop until `done` holds or the timeout passes; gives done().
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 60s);

} // namespace pelmora::testing
