#include "app/ui/panel/TrayPresence.h"

#include "app/ui/panel/StatusNotifierItem.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace pelmora {

// The X11 system tray's manager announces itself to every client with a MANAGER message on the root
// window, which Qt selects the root's events for, naming the selection _NET_SYSTEM_TRAY_S<screen>.
struct TrayPresence::X11Tray : QAbstractNativeEventFilter {
    X11Tray(TrayPresence& presence, xcb_connection_t* connection) : m_presence(presence) {
        auto intern = [connection](const QByteArray& name) {
            return xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.constData());
        };
        std::vector<xcb_intern_atom_cookie_t> asked{intern("MANAGER")};
        int screens = xcb_setup_roots_length(xcb_get_setup(connection));
        for (int screen = 0; screen < screens; ++screen)
            asked.push_back(intern("_NET_SYSTEM_TRAY_S" + QByteArray::number(screen)));
        std::vector<xcb_atom_t> atoms;
        for (xcb_intern_atom_cookie_t cookie : asked) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
            atoms.push_back(reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE});
            free(reply);
        }
        m_manager = atoms.front();
        m_selections.assign(atoms.begin() + 1, atoms.end());
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~X11Tray() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || m_manager == XCB_ATOM_NONE)
            return false;
        auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        auto* announced = static_cast<const xcb_client_message_event_t*>(message);
        if (announced->format == 32 && announced->type == m_manager &&
            std::ranges::find(m_selections, announced->data.data32[1]) != m_selections.end())
            // Once Qt itself has seen the tray, so that an icon made now finds it.
            QMetaObject::invokeMethod(&m_presence, &TrayPresence::systemTrayAppeared, Qt::QueuedConnection);
        return false;
    }

    TrayPresence& m_presence;
    xcb_atom_t m_manager = XCB_ATOM_NONE;
    std::vector<xcb_atom_t> m_selections;
};

TrayPresence::TrayPresence(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        auto* watcher = new QDBusServiceWatcher(StatusNotifierItem::watcherService, bus,
                                                QDBusServiceWatcher::WatchForRegistration, this);
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayPresence::askWatcher);
        bus.connect(StatusNotifierItem::watcherService, StatusNotifierItem::watcherPath,
                    StatusNotifierItem::watcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                    SLOT(hostRegistered()));
        // A watcher already there may answer only now, later than the start could wait for it.
        askWatcher();
    }
    // Other platforms may offer the interface without a connection to an X server.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection())
        m_x11 = std::make_unique<X11Tray>(*this, x11->connection());
}

TrayPresence::~TrayPresence() = default;

void TrayPresence::hostRegistered() {
    emit statusNotifierHostAppeared();
}

void TrayPresence::askWatcher() {
    auto* pending = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(StatusNotifierItem::hostQuestion()), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        const QDBusMessage reply = answer->reply();
        // A watcher too busy to answer in time is asked again; one that is gone is not.
        if (reply.type() == QDBusMessage::ErrorMessage &&
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
            askWatcher();
            return;
        }
        if (StatusNotifierItem::hostAnswer(reply).value_or(false))
            emit statusNotifierHostAppeared();
    });
}

} // namespace pelmora
