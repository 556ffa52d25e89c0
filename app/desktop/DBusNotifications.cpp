#include "app/desktop/DBusNotifications.h"
#include "app/desktop/DesktopLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace pelmora {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

DBusNotifications::DBusNotifications(QDBusConnection bus) : m_bus(std::move(bus)) {
    if (!m_bus.isConnected()) {
        qCWarning(desktopLog).noquote()
            << "No session bus: notifications are not shown." << m_bus.lastError().message();
        return;
    }
    // Naming the service makes Qt take these signals only from the server that owns the name.
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(actionInvoked(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(uint, uint)));
}

void DBusNotifications::add(const NotificationRequest& request) {
    if (!m_bus.isConnected())
        return;
    if (m_bodyMarkup) {
        send(request, *m_bodyMarkup);
        return;
    }
    m_waiting.push_back(request);
    askCapabilities();
}

void DBusNotifications::askCapabilities() {
    if (m_asking)
        return;
    m_asking = true;
    auto message =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        m_asking = false;
        QDBusPendingReply<QStringList> reply = *call;
        if (reply.isError())
            qCWarning(desktopLog).noquote()
                << "The notification server did not answer:" << reply.error().message();
        bool markup = !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
        // Without a server there is nothing to remember: the next request asks again.
        if (!reply.isError())
            m_bodyMarkup = markup;
        auto waiting = std::move(m_waiting);
        m_waiting.clear();
        for (const auto& request : waiting)
            send(request, markup);
    });
}

void DBusNotifications::send(const NotificationRequest& request, bool bodyMarkup) {
    QString body = QString::fromStdString(request.body);
    if (bodyMarkup)
        body = body.toHtmlEscaped();
    QStringList actions;
    if (request.section)
        actions << QStringLiteral("default") << QStringLiteral("Open");
    QVariantMap hints{{QStringLiteral("suppress-sound"), true}};

    auto message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    message << QStringLiteral("Pelmora") << uint(0) << QString() << QString::fromStdString(request.title)
            << body << actions << hints << int(-1);
    if (!request.section) {
        if (!m_bus.send(message))
            qCWarning(desktopLog).noquote()
                << "A notification could not be sent:" << m_bus.lastError().message();
        return;
    }
    ++m_unanswered;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, section = *request.section](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                QDBusPendingReply<uint> reply = *call;
                if (reply.isError())
                    qCWarning(desktopLog).noquote()
                        << "The notification server refused a notification:" << reply.error().message();
                bool clicked = false;
                if (!reply.isError()) {
                    m_sections[reply.value()] = section;
                    // Ids grow: the smallest is the oldest.
                    if (m_sections.size() > shownLimit)
                        m_sections.erase(m_sections.begin());
                    clicked = m_earlyClicks.erase(reply.value()) > 0;
                }
                if (--m_unanswered == 0)
                    m_earlyClicks.clear();
                if (clicked && m_handler)
                    m_handler(section);
            });
}

void DBusNotifications::actionInvoked(uint id, const QString& action) {
    if (action != QStringLiteral("default"))
        return;
    auto it = m_sections.find(id);
    if (it == m_sections.end()) {
        if (m_unanswered > 0)
            m_earlyClicks.insert(id);
        return;
    }
    if (m_handler)
        m_handler(it->second);
}

void DBusNotifications::notificationClosed(uint id, uint) {
    m_sections.erase(id);
}

} // namespace pelmora
