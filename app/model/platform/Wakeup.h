#pragma once

#include <QCoroTask>

#include <coroutine>
#include <memory>
#include <stop_token>

namespace pelmora {

// The one resumption of a task suspended on it. A wake() that comes before the task awaits keeps it
// from suspending at all; any later wake() does nothing. Main thread only.
class Wakeup : public std::enable_shared_from_this<Wakeup> {
public:
    Wakeup() = default;
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    // Resumes the waiting task right here.
    void wake();
    // Resumes it from the event loop, so that whoever calls this is not re-entered.
    void wakeLater();
    bool woken() const { return m_woken; }

    // Suspends the calling task until `wakeup` is woken or `stop` is requested.
    static QCoro::Task<> wait(std::shared_ptr<Wakeup> wakeup, std::stop_token stop);

private:
    // g++ 12 may copy an awaiter, or destroy a temporary one twice: it points at the wakeup, which the
    // waiting task keeps alive, and owns nothing.
    struct Awaiter {
        Wakeup* wakeup;
        bool await_ready() const noexcept { return wakeup->m_woken; }
        void await_suspend(std::coroutine_handle<> waiting) const noexcept { wakeup->m_waiting = waiting; }
        void await_resume() const noexcept {}
    };

    bool m_woken = false;
    std::coroutine_handle<> m_waiting;
};

} // namespace pelmora
