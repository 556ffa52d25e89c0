#pragma once

#include "core/platform/DesktopSession.h"

#include <mutex>

namespace pelmora::fake {

// A desktop session standing on the pids a test names.
class FakeDesktopSession : public platform::DesktopSession {
public:
    void setAnchors(std::vector<std::int32_t> anchors) {
        std::lock_guard lock(m_mutex);
        m_anchors = std::move(anchors);
    }

    std::vector<std::int32_t> anchors() const override {
        std::lock_guard lock(m_mutex);
        return m_anchors;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::int32_t> m_anchors;
};

} // namespace pelmora::fake
