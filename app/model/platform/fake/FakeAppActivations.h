#pragma once

#include "app/model/platform/AppActivations.h"

namespace pelmora {

// Activations driven by the test: activate() brings an app to the front and reports it.
class FakeAppActivations final : public AppActivations {
public:
    std::optional<ActiveApp> frontmost() const override { return m_frontmost; }
    void setActivationHandler(std::function<void(const ActiveApp&)> handler) override {
        m_handler = std::move(handler);
    }

    std::string unknownBecause() const override { return m_unknownBecause; }
    void setChangeHandler(std::function<void()> handler) override { m_changed = std::move(handler); }

    // Tells the change, as a source does.
    void setUnknownBecause(std::string line) {
        m_unknownBecause = std::move(line);
        if (m_changed)
            m_changed();
    }
    // Changes what is in front without an activation, as when the session starts.
    void setFrontmost(std::optional<ActiveApp> app) { m_frontmost = std::move(app); }
    void activate(const ActiveApp& app) {
        m_frontmost = app;
        if (m_handler)
            m_handler(app);
    }

private:
    std::optional<ActiveApp> m_frontmost;
    std::function<void(const ActiveApp&)> m_handler;
    std::string m_unknownBecause;
    std::function<void()> m_changed;
};

} // namespace pelmora
