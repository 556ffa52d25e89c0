#pragma once

#include "app/desktop/ActivationSource.h"
#include "app/desktop/WindowApps.h"
#include "app/model/platform/Clock.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>

namespace pelmora {

// The app in front as a source reports it, kept on the main thread. Each window the source sees come to
// the front is dated then and named in the background (WindowApps); until it is named the app in front
// is being named, and only a named window counts: the source answers from its first one. A window that
// names neither its process nor an app is an unknown app in front. The log hears when the source starts
// to tell, when it stops and when it tells again.
class ReportedActivations : public AppActivations {
public:
    AppInFront inFront() const override { return m_state; }
    void setMoveHandler(std::function<void(const FrontMove&)> handler) override {
        m_moved = std::move(handler);
    }
    void setChangeHandler(std::function<void()> handler) override { m_changed = std::move(handler); }
    // A report handed over and not yet taken on the main thread, or the source's own thread seeing, when
    // asked, what it has not handed over yet.
    bool changeUntold() override;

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
    // From the thread where the source learns what is in front: runs `report` on the main thread, through
    // `receiver` (an object of that thread), which drops it once gone. Until it has run there, a change is
    // untold.
    void hand(QObject* receiver, std::function<void()> report);
    // Asks the source's own thread, on the main thread, whether it sees the front as it handed it over
    // last, handing over what it sees otherwise; false when it did not answer within a few milliseconds.
    // A source that learns what is in front on the main thread has nothing to ask.
    virtual bool askedSettled() { return true; }
    Date now() const { return m_clock->now(); }
    const std::shared_ptr<const Clock>& clock() const { return m_clock; }

private:
    // `window`: the source told a window, not that none is in front.
    void named(std::optional<ActiveApp> front, bool window, std::uint64_t generation);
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
    // Reports handed to the main thread and not yet taken there.
    std::atomic<int> m_untold = 0;
    std::function<void(const FrontMove&)> m_moved;
    std::function<void()> m_changed;
};

} // namespace pelmora
