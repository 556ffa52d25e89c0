#pragma once

#include "app/desktop/StopSignal.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pelmora {

// A question the main thread puts to a watcher thread, whether what it sees now is what it handed over
// last, waiting for the answer a few milliseconds at most. The watcher polls fd() for POLLIN beside the
// fds it waits on, then takes() the questions, looks and answers them.
class WatcherQuestion {
public:
    static constexpr std::chrono::milliseconds patience{20};

    int fd() const { return m_signal.fd(); }

    // Main thread. False when the watcher saw a change, or did not answer in time; a question left
    // unanswered before is not put again, and counts as not answered.
    bool ask() {
        std::unique_lock lock(m_mutex);
        if (m_answered != m_asked)
            return false;
        std::uint64_t asked = ++m_asked;
        m_signal.raise();
        if (!m_done.wait_for(lock, patience, [&] { return m_answered >= asked; }))
            return false;
        return m_settled;
    }

    // Watcher, once fd() is readable: the questions put so far, which its next look answers.
    std::uint64_t take() {
        std::uint64_t count = 0;
        [[maybe_unused]] auto read = ::read(m_signal.fd(), &count, sizeof count);
        std::lock_guard lock(m_mutex);
        return m_asked;
    }
    void answer(std::uint64_t taken, bool settled) {
        {
            std::lock_guard lock(m_mutex);
            m_answered = taken;
            m_settled = settled;
        }
        m_done.notify_all();
    }

private:
    StopSignal m_signal;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::uint64_t m_asked = 0;
    std::uint64_t m_answered = 0;
    bool m_settled = true;
};

} // namespace pelmora
