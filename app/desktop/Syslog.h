#pragma once

#include "app/model/platform/SystemLog.h"

#include <string>

namespace pelmora {

// syslog(3) under the application's identifier, with the pid, at LOG_INFO. One per process: the
// identifier is the process's own.
class Syslog final : public SystemLog {
public:
    explicit Syslog(std::string identifier);
    ~Syslog() override;
    Syslog(const Syslog&) = delete;
    Syslog& operator=(const Syslog&) = delete;

    void info(const std::string& message) override;

private:
    // openlog() keeps the pointer, not a copy.
    std::string m_identifier;
};

} // namespace pelmora
