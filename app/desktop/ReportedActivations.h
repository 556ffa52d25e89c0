#pragma once

#include "app/desktop/ActivationSource.h"

namespace pelmora {

// The app in front as a compositor reports it, kept on the main thread for the sources that hear of
// each window brought to the front.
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
    // "" once the source answers, which the log is told each time it starts to.
    void setUnknownBecause(std::string line);
    // The source stopped answering: nothing is in front until it tells again.
    void lose();

private:
    ActivationSource m_source;
    std::optional<ActiveApp> m_frontmost;
    std::function<void(const ActiveApp&)> m_handler;
    std::string m_unknownBecause = noActivationSource;
    std::function<void()> m_changed;
};

} // namespace pelmora
