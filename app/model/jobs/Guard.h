#pragma once

#include <QMetaObject>
#include <QObject>

#include <memory>
#include <mutex>
#include <utility>

namespace pelmora::jobs {

// Hands calls from other threads to an object, on its thread, for as long as it takes them: work that may
// outlive the object (a write that hangs on its folder) posts here rather than to the object itself.
// Made by to(): what it posts holds it.
class Guard : public std::enable_shared_from_this<Guard> {
public:
    explicit Guard(QObject* receiver) : m_receiver(receiver) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    static std::shared_ptr<Guard> to(QObject* receiver) { return std::make_shared<Guard>(receiver); }

    // Runs `call` on the receiver's thread, from its event loop, unless the guard is closed by then.
    template <class Call>
    void post(Call call) {
        std::lock_guard lock(m_mutex);
        if (m_receiver)
            QMetaObject::invokeMethod(
                m_receiver,
                [guard = shared_from_this(), call = std::move(call)]() mutable {
                    if (guard->open())
                        call();
                },
                Qt::QueuedConnection);
    }
    // On the receiver's thread, before it goes: nothing posted reaches it any more, what was posted
    // before included.
    void close() {
        std::lock_guard lock(m_mutex);
        m_receiver = nullptr;
    }
    bool open() const {
        std::lock_guard lock(m_mutex);
        return m_receiver != nullptr;
    }

private:
    mutable std::mutex m_mutex;
    QObject* m_receiver;
};

} // namespace pelmora::jobs
