#pragma once

#include <string>

namespace pelmora {

// The system's log, under the application's identifier.
class SystemLog {
public:
    virtual ~SystemLog() = default;

    // One line at the informational level, written as it stands.
    virtual void info(const std::string& message) = 0;
};

} // namespace pelmora
