#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace pelmora::testing {

// A peer's process group stopped (SIGSTOP), as a peer that hangs, until it goes; a thread resumes it
// sooner, after `patience`, so that a program that waits on it cannot wait for ever. What waited on it
// finds it resumed(): what did not, returned while it was still stopped.
class StoppedPeer {
public:
    StoppedPeer(pid_t group, std::chrono::seconds patience) : m_group(group) {
        // Never 0 or 1: those would stop this test's own group, or every process it may signal.
        if (m_group > 1)
            ::kill(-m_group, SIGSTOP);
        m_resumer = std::thread([this, patience] {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, patience, [this] { return m_going; });
            if (m_group > 1)
                ::kill(-m_group, SIGCONT);
            m_resumed = true;
        });
    }
    ~StoppedPeer() {
        {
            std::lock_guard lock(m_mutex);
            m_going = true;
        }
        m_wake.notify_all();
        m_resumer.join();
    }
    StoppedPeer(const StoppedPeer&) = delete;
    StoppedPeer& operator=(const StoppedPeer&) = delete;

    bool resumed() const { return m_resumed; }

private:
    pid_t m_group;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_going = false;
    std::atomic<bool> m_resumed = false;
    std::thread m_resumer;
};

} // namespace pelmora::testing
