#pragma once

#include "app/model/platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QObject>

#include <map>
#include <set>
#include <vector>

namespace pelmora {

// Notifications through the desktop's notification server (org.freedesktop.Notifications) under the
// app name "Pelmora", without sound. A request with a section carries the "default" action, and the
// server's ActionInvoked for it reaches the open handler. There is no permission to ask for.
class DBusNotifications final : public QObject, public NotificationCenter {
    Q_OBJECT

public:
    // The server answers its signals to the connection that posted, so that one connection does both.
    explicit DBusNotifications(QDBusConnection bus = QDBusConnection::sessionBus());

    void add(const NotificationRequest& request) override;
    void requestAuthorization() override {}
    void setOpenHandler(std::function<void(const std::string&)> handler) override {
        m_handler = std::move(handler);
    }

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    void askCapabilities();
    void send(const NotificationRequest& request, bool bodyMarkup);

    QDBusConnection m_bus;
    // Whether the server reads bodies as markup, once it has said so.
    std::optional<bool> m_bodyMarkup;
    bool m_asking = false;
    // Requests that wait for that answer.
    std::vector<NotificationRequest> m_waiting;
    // Sections of the notifications on screen, by the server's id. Bound: the newest shownLimit, since
    // a server may keep a notification without ever saying it closed.
    std::map<uint, std::string> m_sections;
    static constexpr std::size_t shownLimit = 256;
    // Qt can deliver a click before the reply that gave its id: clicks on ids not known yet, kept
    // while a Notify reply is outstanding.
    int m_unanswered = 0;
    std::set<uint> m_earlyClicks;
    std::function<void(const std::string&)> m_handler;
};

} // namespace pelmora
