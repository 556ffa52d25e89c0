#include "app/model/platform/Wakeup.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace pelmora {

void Wakeup::wake() {
    if (m_woken)
        return;
    m_woken = true;
    if (auto waiting = std::exchange(m_waiting, {}))
        waiting.resume();
}

void Wakeup::wakeLater() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [self = shared_from_this()] { self->wake(); }, Qt::QueuedConnection);
}

QCoro::Task<> Wakeup::wait(std::shared_ptr<Wakeup> wakeup, std::stop_token stop) {
    std::stop_callback onStop(stop, [wakeup] { wakeup->wakeLater(); });
    co_await Awaiter{wakeup.get()};
}

} // namespace pelmora
