#pragma once

#include <optional>
#include <string>

namespace pelmora {

// The program started when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    // The desktop will start the program at the next login.
    virtual bool enabled() const = 0;
    // Asks for that, or for no longer; the reason, for the user, when it failed.
    virtual std::optional<std::string> setEnabled(bool on) = 0;
};

} // namespace pelmora
