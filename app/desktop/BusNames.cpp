#include "app/desktop/BusNames.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace pelmora {

namespace {

QDBusMessage busCall(const QString& method, const QString& name) {
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                               QStringLiteral("/org/freedesktop/DBus"),
                                               QStringLiteral("org.freedesktop.DBus"), method);
    call << name;
    return call;
}

} // namespace

bool nameHasOwner(const QDBusConnection& bus, const QString& name, int milliseconds) {
    if (!bus.isConnected())
        return false;
    QDBusMessage answer = bus.call(busCall(QStringLiteral("NameHasOwner"), name), QDBus::Block, milliseconds);
    return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() &&
           answer.arguments().constFirst().toBool();
}

void askNameOwner(const QDBusConnection& bus, const QString& name, QObject* context,
                  std::function<void(const QString& owner)> answered) {
    if (!bus.isConnected()) {
        answered({});
        return;
    }
    auto* pending = new QDBusPendingCallWatcher(
        bus.asyncCall(busCall(QStringLiteral("GetNameOwner"), name), busAnswerMilliseconds), context);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, context,
                     [answered = std::move(answered)](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         QDBusPendingReply<QString> owner = *call;
                         answered(owner.isError() ? QString() : owner.value());
                     });
}

} // namespace pelmora
