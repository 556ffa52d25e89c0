#pragma once

#include <QMetaObject>
#include <QObject>

#include <memory>
#include <mutex>
#include <utility>

namespace pelmora {

// Hands calls from other threads to an object of the main thread for as long as it takes them: work
// that may outlive the object (a write that hangs on its folder) posts here rather than to the object.
class Mailbox {
public:
    explicit Mailbox(QObject* receiver) : m_receiver(receiver) {}

    static std::shared_ptr<Mailbox> to(QObject* receiver) { return std::make_shared<Mailbox>(receiver); }

    // Runs `call` on the receiver's thread, from its event loop, unless the mailbox is closed by then.
    template <class Call>
    void post(Call call) {
        std::lock_guard lock(m_mutex);
        if (m_receiver)
            QMetaObject::invokeMethod(m_receiver, std::move(call), Qt::QueuedConnection);
    }
    // On the receiver's thread, before it goes: nothing posted from now on reaches it, and what was
    // posted before goes with it.
    void close() {
        std::lock_guard lock(m_mutex);
        m_receiver = nullptr;
    }

private:
    std::mutex m_mutex;
    QObject* m_receiver;
};

} // namespace pelmora
