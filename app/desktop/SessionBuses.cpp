#include "app/desktop/SessionBuses.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

#include <atomic>
#include <optional>

namespace pelmora {

namespace {

// A bus that is up answers at once; a hung one holds the sampler no longer than this.
constexpr int answerMilliseconds = 1000;

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString accessibilityService = QStringLiteral("org.a11y.Bus");
const QString notificationService = QStringLiteral("org.freedesktop.Notifications");

// The process behind a name on the bus; the bus's own name gives the daemon.
std::optional<std::int32_t> processOf(const QDBusConnection& bus, const QString& name) {
    auto call = QDBusMessage::createMethodCall(busService, QStringLiteral("/org/freedesktop/DBus"),
                                               busService, QStringLiteral("GetConnectionUnixProcessID"));
    call << name;
    QDBusReply<quint32> pid = bus.call(call, QDBus::Block, answerMilliseconds);
    if (!pid.isValid() || pid.value() == 0)
        return std::nullopt;
    return static_cast<std::int32_t>(pid.value());
}

// The daemon of the bus at an address, on a connection of its own that ends with the answer.
std::optional<std::int32_t> daemonAt(const QString& address, const QString& name) {
    std::optional<std::int32_t> pid;
    {
        auto bus = QDBusConnection::connectToBus(address, name);
        if (bus.isConnected())
            pid = processOf(bus, busService);
    }
    QDBusConnection::disconnectFromBus(name);
    return pid;
}

} // namespace

SessionBuses::SessionBuses(const std::string& address) : m_address(QString::fromStdString(address)) {
    static std::atomic<int> made = 0;
    m_name = QStringLiteral("pelmora-session-buses-%1").arg(++made);
}

SessionBuses::~SessionBuses() {
    if (m_opened)
        QDBusConnection::disconnectFromBus(m_name);
}

std::vector<std::int32_t> SessionBuses::pids() {
    if (m_opened && !QDBusConnection(m_name).isConnected()) {
        QDBusConnection::disconnectFromBus(m_name);
        m_opened = false;
    }
    if (!m_opened) {
        m_daemon = m_launcher = m_accessibility = 0;
        if (m_address.isEmpty())
            return {};
        auto bus = QDBusConnection::connectToBus(m_address, m_name);
        if (!bus.isConnected()) {
            // Forgotten, so that the next call tries again.
            QDBusConnection::disconnectFromBus(m_name);
            return {};
        }
        m_opened = true;
        m_daemon = processOf(bus, busService).value_or(0);
    }
    QDBusConnection bus(m_name);
    std::int32_t launcher = processOf(bus, accessibilityService).value_or(0);
    // A launcher may answer before its bus is up.
    if (launcher != m_launcher || m_accessibility == 0) {
        m_launcher = launcher;
        m_accessibility = 0;
        if (launcher > 0) {
            auto call = QDBusMessage::createMethodCall(accessibilityService, QStringLiteral("/org/a11y/bus"),
                                                       accessibilityService, QStringLiteral("GetAddress"));
            // Asked only of a launcher that runs: none is started for it.
            call.setAutoStartService(false);
            QDBusReply<QString> address = bus.call(call, QDBus::Block, answerMilliseconds);
            if (address.isValid() && !address.value().isEmpty())
                m_accessibility =
                    daemonAt(address.value(), m_name + QStringLiteral("-accessibility")).value_or(0);
        }
    }
    // Whoever serves the session's notifications now: the bus starts it again on the next notice.
    std::int32_t notifications = processOf(bus, notificationService).value_or(0);
    std::vector<std::int32_t> out;
    for (auto pid : {m_daemon, m_launcher, m_accessibility, notifications})
        if (pid > 0)
            out.push_back(pid);
    return out;
}

} // namespace pelmora
