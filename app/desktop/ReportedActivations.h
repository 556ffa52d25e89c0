#pragma once

#include "app/desktop/ActivationSource.h"
#include "app/desktop/WindowApps.h"
#include "app/model/platform/Clock.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>

namespace pelmora {

// The app in front as a source reports it, kept on the main thread. Each window the source sees come to
// the front is dated then and named in the background (WindowApps); until it is named the app in front
// is being named, and only a named window counts: the source answers from its first one. The log hears
// when the source starts to tell, when it stops and when it tells again.
class ReportedActivations : public AppActivations {
public:
    AppInFront inFront() const override { return m_state; }
    void setMoveHandler(std::function<void(const FrontMove&)> handler) override {
        m_moved = std::move(handler);
    }
    void setChangeHandler(std::function<void()> handler) override { m_changed = std::move(handler); }

protected:
    // Unknown until the source names its first window. `clock` dates the switches.
    ReportedActivations(ActivationSource source, WindowApps windows, std::shared_ptr<const Clock> clock);

    // A window as the source tells it: its process when it says, and the app id the window gives itself.
    struct Window {
        std::optional<std::int32_t> pid;
        std::string appId;
        bool operator==(const Window&) const = default;
    };
    // The source sees that window in front (none: no window is) since `at`. The same window told again
    // is no switch.
    void seen(std::optional<Window> window, Date at);
    void seen(std::optional<Window> window) { seen(std::move(window), now()); }
    // Nothing tells the app in front, for Settings' `line`; when the source told until now, `why` it
    // stopped, for the log. Nothing is in front until the source names a window again.
    void lose(std::string_view why, std::string line = lostActivationSource);
    // While the source does not answer: Settings' line changes to `line`.
    void sayUnknown(std::string line);
    Date now() const { return m_clock->now(); }
    const std::shared_ptr<const Clock>& clock() const { return m_clock; }

private:
    void named(std::optional<ActiveApp> front, std::uint64_t generation);
    void setState(AppInFront state);
    void move(const FrontMove& moved) const;

    ActivationSource m_source;
    WindowApps m_windows;
    std::shared_ptr<const Clock> m_clock;
    AppInFront m_state{AppInFront::State::unknown, noActivationSource, std::nullopt, {}};
    // The window told last, none until one is told after the source started or stopped answering.
    std::optional<std::optional<Window>> m_told;
    // When each switch still being named was seen, oldest first. Bound: the switches told while the
    // names of those before are read, each a moment.
    std::deque<Date> m_naming;
    // Raised when the source stops answering: the names asked before then are dropped.
    std::uint64_t m_generation = 0;
    bool m_answered = false;
    std::function<void(const FrontMove&)> m_moved;
    std::function<void()> m_changed;
};

} // namespace pelmora
