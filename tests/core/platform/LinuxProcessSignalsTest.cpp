#include "core/platform/linux/LinuxProcessSignals.h"
#include "core/platform/linux/LinuxProcesses.h"
#include "support/Poll.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pelmora::linux_ {
namespace {

using namespace std::chrono_literals;

// A sleeping child, killed and reaped at the end unless the test reaped it.
class Sleeper {
public:
    Sleeper() {
        m_pid = ::fork();
        if (m_pid == 0) {
            ::execl("/bin/sleep", "sleep", "1000", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Sleeper() {
        if (!m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;

    pid_t pid() const { return m_pid; }
    // The signal that ended it, 0 for none yet.
    int endedBy(std::chrono::milliseconds patience) {
        for (auto waited = 0ms; !m_status && waited <= patience; waited += 5ms) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_status = status;
            else
                std::this_thread::sleep_for(5ms);
        }
        return m_status && WIFSIGNALED(*m_status) ? WTERMSIG(*m_status) : 0;
    }
    char state() const {
        std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        auto close = text.rfind(')');
        return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

TEST(LinuxProcessSignals, ReachOnlyTheIncarnationAimedAt) {
    auto processes = std::make_shared<LinuxProcesses>();
    LinuxProcessSignals signals(processes);
    struct Case {
        const char* what;
        double startOffset;
        platform::Signal signal;
        bool sent;
        int endedBy;
    };
    const Case cases[] = {
        {"terminate", 0, platform::Signal::terminate, true, SIGTERM},
        {"kill", 0, platform::Signal::kill, true, SIGKILL},
        {"an earlier process with that pid", -0.01, platform::Signal::kill, false, 0},
        {"a later process with that pid", 1, platform::Signal::kill, false, 0},
    };
    for (const auto& c : cases) {
        Sleeper child;
        auto status = processes->status(child.pid());
        ASSERT_TRUE(status) << c.what;
        ProcessTarget target{child.pid(), status->startTime + c.startOffset};
        EXPECT_EQ(signals.send(target, c.signal), c.sent) << c.what;
        EXPECT_EQ(child.endedBy(c.sent ? 5000ms : 100ms), c.endedBy) << c.what;
    }
}

TEST(LinuxProcessSignals, AZombieHasEnded) {
    auto processes = std::make_shared<LinuxProcesses>();
    LinuxProcessSignals signals(processes);
    Sleeper child;
    ProcessTarget target{child.pid(), processes->status(child.pid())->startTime};
    ::kill(child.pid(), SIGKILL);
    ASSERT_TRUE(pelmora::testing::eventually([&] { return child.state() == 'Z'; }));
    EXPECT_FALSE(signals.send(target, platform::Signal::terminate));
    EXPECT_FALSE(signals.send(ProcessTarget{0, target.start}, platform::Signal::terminate))
        << "never the caller";
}

} // namespace
} // namespace pelmora::linux_
