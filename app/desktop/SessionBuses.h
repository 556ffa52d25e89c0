#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace pelmora {

// The daemons of the session bus and of the accessibility bus, the accessibility bus's launcher and the
// notification server, as the buses themselves name them. A daemon started with --fork listens on a socket
// its parent opened, and that parent has exited: the socket's credentials name a process long gone, the
// daemon's own answer names it.
class SessionBuses {
public:
    // `address` as in DBUS_SESSION_BUS_ADDRESS.
    explicit SessionBuses(const std::string& address);
    ~SessionBuses();
    SessionBuses(const SessionBuses&) = delete;
    SessionBuses& operator=(const SessionBuses&) = delete;

    // Those of them that answer. A round trip on the session bus, a few more when the accessibility bus
    // is new to it: not for the window's thread, nor for two threads at once.
    std::vector<std::int32_t> pids();

private:
    QString m_address;
    // The connection's name among this process's connections.
    QString m_name;
    bool m_opened = false;
    // Asked once per connection: a connection reaches one daemon only.
    std::int32_t m_daemon = 0;
    // The accessibility bus's daemon, asked again when its launcher changes.
    std::int32_t m_launcher = 0;
    std::int32_t m_accessibility = 0;
};

} // namespace pelmora
