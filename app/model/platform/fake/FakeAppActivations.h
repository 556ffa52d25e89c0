#pragma once

#include "app/model/platform/AppActivations.h"
#include "app/model/platform/Clock.h"

#include <QCoreApplication>
#include <QObject>

#include <deque>
#include <memory>

namespace pelmora {

// Activations driven by the test, as a source tells them: a switch seen (see()) makes the app in front
// being named until the test names its window (name()); activate() does both at once. A switch may also
// be seen on the source's own thread and handed to the main thread, where it is taken from the event
// loop (handOver()). Switches are dated on the clock given, when not dated by the test.
class FakeAppActivations final : public AppActivations {
public:
    explicit FakeAppActivations(std::shared_ptr<const Clock> clock = nullptr) : m_clock(std::move(clock)) {
        m_state.state = AppInFront::State::known;
    }

    AppInFront inFront() const override { return m_state; }
    void setMoveHandler(std::function<void(const FrontMove&)> handler) override {
        m_moved = std::move(handler);
    }
    void setChangeHandler(std::function<void()> handler) override { m_changed = std::move(handler); }

    // Tells the change, as a source does: a line makes the app in front unknown, "" known again, with
    // what setFrontmost() last put in front.
    void setUnknownBecause(std::string line) {
        m_naming.clear();
        if (!line.empty()) {
            m_front = std::nullopt;
            m_state = AppInFront{AppInFront::State::unknown, std::move(line), std::nullopt, {}};
        } else {
            m_state = AppInFront{AppInFront::State::known, {}, m_front, now()};
        }
        if (m_changed)
            m_changed();
    }
    // Changes what is in front without a switch, as when the session starts.
    void setFrontmost(std::optional<ActiveApp> app) {
        m_front = std::move(app);
        if (m_state.state == AppInFront::State::known)
            m_state.front = m_front;
    }
    // Another window comes to the front: what was in front leaves it now, and the app in front is being
    // named until name().
    void see(std::optional<Date> at = std::nullopt) {
        Date when = at.value_or(now());
        bool wasKnown = m_state.state == AppInFront::State::known;
        if (wasKnown && m_state.front)
            move({*m_state.front, false, when});
        m_naming.push_back(when);
        if (wasKnown || m_state.state == AppInFront::State::unnamed) {
            m_state = AppInFront{AppInFront::State::naming, {}, std::nullopt, {}};
            if (m_changed)
                m_changed();
        }
    }
    // The window of the oldest switch seen names no app: no process, no app id a desktop entry answers to.
    void nameNothing() {
        if (m_naming.empty())
            return;
        Date at = m_naming.front();
        m_naming.pop_front();
        m_front.reset();
        if (!m_naming.empty())
            return;
        m_state = AppInFront{AppInFront::State::unnamed, {}, std::nullopt, at};
        if (m_changed)
            m_changed();
    }
    // The window of the oldest switch seen is named: that process came to the front when it was seen.
    void name(std::optional<ActiveApp> app) {
        if (m_naming.empty())
            return;
        Date at = m_naming.front();
        m_naming.pop_front();
        m_front = app;
        if (app)
            move({*app, true, at});
        if (!m_naming.empty()) {
            if (app)
                move({*app, false, m_naming.front()});
            return;
        }
        m_state = AppInFront{AppInFront::State::known, {}, std::move(app), at};
        if (m_changed)
            m_changed();
    }
    void activate(const ActiveApp& app, std::optional<Date> at = std::nullopt) {
        see(at);
        name(app);
    }
    // The source's own thread sees the app come to the front now and hands the switch over: the main
    // thread takes it from the event loop, and until then changeUntold() says so.
    void handOver(const ActiveApp& app) {
        ++m_untold;
        QMetaObject::invokeMethod(
            m_receiver.get(),
            [this, app, at = now()] {
                --m_untold;
                activate(app, at);
            },
            Qt::QueuedConnection);
    }

    bool changeUntold() override { return m_untold > 0; }

private:
    Date now() const { return m_clock ? m_clock->now() : Date{}; }
    void move(const FrontMove& moved) {
        if (m_moved)
            m_moved(moved);
    }

    std::shared_ptr<const Clock> m_clock;
    AppInFront m_state;
    std::optional<ActiveApp> m_front;
    std::deque<Date> m_naming;
    std::function<void(const FrontMove&)> m_moved;
    std::function<void()> m_changed;
    int m_untold = 0;
    // Switches handed over and not yet taken go with it.
    std::unique_ptr<QObject> m_receiver = std::make_unique<QObject>();
};

} // namespace pelmora
