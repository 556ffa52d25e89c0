#pragma once

#include <functional>
#include <optional>
#include <string>

namespace pelmora {

// One notification for the user. Each has its own identifier, so it never replaces an earlier one.
struct NotificationRequest {
    // A fresh UUID in upper-case text.
    std::string identifier;
    std::string title;
    std::string body;
    // Raw value of the main-window section that a click opens; none opens nothing.
    std::optional<std::string> section;

    // A request with a new identifier, delivered at once and without sound.
    static NotificationRequest make(std::string title, std::string body, std::optional<std::string> section);

    bool operator==(const NotificationRequest&) const = default;
};

// The desktop's notification service.
class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;

    // Hands the request over without waiting; a refusal or failure is not reported.
    virtual void add(const NotificationRequest& request) = 0;
    // Asks the user for permission to notify, where the desktop has such a permission.
    virtual void requestAuthorization() = 0;
    // Called on the main thread with the request's section when the user clicks a notification that
    // has one.
    virtual void setOpenHandler(std::function<void(const std::string& section)> handler) = 0;
};

} // namespace pelmora
