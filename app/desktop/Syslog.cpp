#include "app/desktop/Syslog.h"

#include <syslog.h>

namespace pelmora {

Syslog::Syslog(std::string identifier) : m_identifier(std::move(identifier)) {
    ::openlog(m_identifier.c_str(), LOG_PID, LOG_USER);
}

Syslog::~Syslog() {
    ::closelog();
}

void Syslog::info(const std::string& message) {
    // The message holds rule names the user typed: never let it act as a format.
    ::syslog(LOG_INFO, "%s", message.c_str());
}

} // namespace pelmora
