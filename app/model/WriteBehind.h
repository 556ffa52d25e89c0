#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
// Also for std::chrono's durations: moc cannot parse <chrono> itself.
#include <thread>

namespace pelmora {

// Runs the writes of files on a thread of its own, so that the main thread never waits on a disk. A
// write runs at most `delay` after it was asked for (or once the thread is free again), all of them in
// the order they were asked for. A write asked for under the key of one that still waits takes its
// place: a burst of changes to one file writes it once, with the last content.
class WriteBehind {
public:
    using Write = std::function<void()>;

    explicit WriteBehind(std::chrono::milliseconds delay = std::chrono::seconds(1));
    // Runs what still waits, then ends the thread.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // An empty key replaces nothing and is never replaced, as for lines appended to a log.
    void post(const std::string& key, Write write);
    // As post(), without waiting out the delay: for a file that must follow a change closely. What
    // waits already is written with it.
    void postSoon(const std::string& key, Write write);
    // Runs everything asked for so far without waiting out the delay, and returns when it has run.
    void flush();

private:
    void run();

    const std::chrono::milliseconds m_delay;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    struct Waiting {
        std::string key;
        Write write;
    };
    std::deque<Waiting> m_waiting;
    // When the first write that waits is due.
    std::chrono::steady_clock::time_point m_due;
    // Writes asked for and run, counted without those replaced; a flush waits for its count.
    std::uint64_t m_asked = 0;
    std::uint64_t m_ran = 0;
    std::uint64_t m_hurry = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace pelmora
