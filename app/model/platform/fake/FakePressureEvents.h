#pragma once

#include "app/model/platform/PressureEvents.h"

namespace pelmora {

// Pressure events raised by the test; fire() before activate() is lost, as with the kernel's source.
class FakePressureEvents final : public PressureEvents {
public:
    void setHandler(std::function<void()> handler) override { m_handler = std::move(handler); }
    void activate() override { m_active = true; }

    bool active() const { return m_active; }
    void fire() {
        if (m_active && m_handler)
            m_handler();
    }

private:
    std::function<void()> m_handler;
    bool m_active = false;
};

} // namespace pelmora
