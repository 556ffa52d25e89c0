#pragma once

#include "core/platform/DesktopSession.h"

#include <mutex>

namespace pelmora::fake {

// A desktop session standing on the pids a test names, beside the other displays it names.
class FakeDesktopSession : public platform::DesktopSession {
public:
    void setAnchors(std::vector<std::int32_t> anchors) {
        std::lock_guard lock(m_mutex);
        m_anchors = std::move(anchors);
    }
    void setOtherDisplays(std::vector<platform::DisplayServer> servers) {
        std::lock_guard lock(m_mutex);
        m_others = std::move(servers);
    }
    void setOwn(platform::ProcessSession own) {
        std::lock_guard lock(m_mutex);
        m_own = std::move(own);
    }

    std::vector<std::int32_t> anchors() const override {
        std::lock_guard lock(m_mutex);
        return m_anchors;
    }
    std::vector<platform::DisplayServer> otherDisplays() const override {
        std::lock_guard lock(m_mutex);
        return m_others;
    }
    platform::ProcessSession own() const override {
        std::lock_guard lock(m_mutex);
        return m_own;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::int32_t> m_anchors;
    std::vector<platform::DisplayServer> m_others;
    platform::ProcessSession m_own;
};

} // namespace pelmora::fake
