#include "app/model/WriteBehind.h"

#include <algorithm>

namespace pelmora {

WriteBehind::WriteBehind(std::chrono::milliseconds delay) : m_delay(delay), m_thread([this] { run(); }) {}

WriteBehind::~WriteBehind() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void WriteBehind::post(const std::string& key, Write write) {
    {
        std::lock_guard lock(m_mutex);
        auto same = key.empty() ? m_waiting.end()
                                : std::find_if(m_waiting.begin(), m_waiting.end(),
                                               [&](const Waiting& waiting) { return waiting.key == key; });
        if (same != m_waiting.end()) {
            same->write = std::move(write);
            return;
        }
        if (m_waiting.empty())
            m_due = std::chrono::steady_clock::now() + m_delay;
        m_waiting.push_back({key, std::move(write)});
        ++m_asked;
    }
    m_wake.notify_all();
}

void WriteBehind::postSoon(const std::string& key, Write write) {
    post(key, std::move(write));
    {
        std::lock_guard lock(m_mutex);
        m_hurry = std::max(m_hurry, m_asked);
    }
    m_wake.notify_all();
}

void WriteBehind::flush() {
    std::unique_lock lock(m_mutex);
    auto asked = m_asked;
    m_hurry = std::max(m_hurry, asked);
    m_wake.notify_all();
    m_done.wait(lock, [&] { return m_ran >= asked; });
}

void WriteBehind::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_waiting.empty(); });
        if (m_waiting.empty())
            return;
        m_wake.wait_until(lock, m_due, [&] { return m_stopping || m_hurry > m_ran; });
        auto batch = std::move(m_waiting);
        m_waiting.clear();
        lock.unlock();
        for (auto& waiting : batch)
            waiting.write();
        lock.lock();
        m_ran += batch.size();
        m_done.notify_all();
    }
}

} // namespace pelmora
