#pragma once

#include "app/desktop/ActivationSource.h"

#include <string_view>

namespace pelmora {

// The app in front as a source reports it, kept on the main thread. The log hears when the source
// starts to tell, when it stops and when it tells again.
class ReportedActivations : public AppActivations {
public:
    std::optional<ActiveApp> frontmost() const override { return m_frontmost; }
    void setActivationHandler(std::function<void(const ActiveApp&)> handler) override {
        m_handler = std::move(handler);
    }
    std::string unknownBecause() const override { return m_unknownBecause; }
    void setChangeHandler(std::function<void()> handler) override { m_changed = std::move(handler); }

protected:
    // Unknown until the source answers.
    explicit ReportedActivations(ActivationSource source) : m_source(source) {}

    // What is in front now, none when no window is or it names nothing known. Another process, or
    // another app of an unknown process, in front is an activation. Nothing is in front while the
    // source does not answer.
    void show(std::optional<ActiveApp> front);
    // "" while the source answers; otherwise Settings' line, and when the source told until now,
    // `why` it stopped, for the log.
    void setUnknownBecause(std::string line, std::string_view why = {});
    // The source stopped answering, for that reason: nothing is in front until it tells again.
    void lose(std::string_view why, std::string line = lostActivationSource);

private:
    ActivationSource m_source;
    std::optional<ActiveApp> m_frontmost;
    std::function<void(const ActiveApp&)> m_handler;
    std::string m_unknownBecause = noActivationSource;
    bool m_answered = false;
    std::function<void()> m_changed;
};

} // namespace pelmora
