#pragma once

#include "app/model/platform/NotificationCenter.h"

#include <vector>

namespace pelmora {

// Keeps what was posted; click() plays the user clicking a notification.
class FakeNotificationCenter final : public NotificationCenter {
public:
    std::vector<NotificationRequest> posted;
    int authorizationRequests = 0;

    void add(const NotificationRequest& request) override { posted.push_back(request); }
    void requestAuthorization() override { ++authorizationRequests; }
    void setOpenHandler(std::function<void(const std::string&)> handler) override {
        m_handler = std::move(handler);
    }

    // Clicks a posted notification; like the real desktop, only one with a section reaches the handler.
    void click(const NotificationRequest& request) {
        if (request.section && m_handler)
            m_handler(*request.section);
    }

private:
    std::function<void(const std::string&)> m_handler;
};

} // namespace pelmora
