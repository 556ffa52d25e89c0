#pragma once

#include "app/model/platform/AppActivations.h"
#include "app/model/platform/Clock.h"
#include "app/model/sampling/Sampler.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmora {

// The app in front as the model follows it, on the main thread: the source's state, the switches of
// apps that no sample has counted yet, and since when the source tells. While a switch is being
// named the app in front is not known, yet the source still tells: apps keep the time they have been
// unused. A window in front that names no app may be any app's: while it is there every app counts as
// in use, as while nothing tells, and apps count as unused from when it leaves.
class FrontWatch : public QObject {
    Q_OBJECT

public:
    // A made-up world (`countSwitches` false) keeps no switch, as no sample counts them.
    FrontWatch(std::shared_ptr<AppActivations> source, std::shared_ptr<const Clock> clock,
               bool countSwitches = true, QObject* parent = nullptr);
    ~FrontWatch() override;
    FrontWatch(const FrontWatch&) = delete;
    FrontWatch& operator=(const FrontWatch&) = delete;

    AppInFront inFront() const { return m_source->inFront(); }
    // Named, so that app rules may judge.
    bool known() const { return inFront().state == AppInFront::State::known; }
    // The app in front while it is known; none when no app is or it is not known.
    std::optional<DesktopApp> app() const;
    // Since when the source tells, naming included; none while it does not or a window that names no app
    // is in front.
    std::optional<Date> watchedSince() const { return m_watchedSince; }

    // What the next sample counts: the switches no sample was given yet, and the mark of the last.
    struct Taken {
        std::vector<AppSwitch> switches;
        std::uint64_t upTo = 0;
    };
    Taken take();
    // The latest snapshot counted the switches up to that mark.
    void counted(std::uint64_t upTo);
    // Whether the app may have been in use since the latest snapshot's sample: in front now, brought to
    // the front or left since, or any app while a window brought to the front is being named or one in
    // front names no app.
    bool usedSinceSample(const std::string& bundlePath) const;
    // Whether the source has seen the front change and not told this thread yet (AppActivations).
    bool changeUntold() const { return m_source->changeUntold(); }
    // When it was last in use since that sample: `now` while in front, else its latest switch since;
    // none when it was not in front since. Meaningful only while the app in front is known.
    std::optional<Date> lastUseSinceSample(const std::string& bundlePath, Date now) const;

    // Why the app in front cannot be known in this session and what to do about it; "" while it can.
    std::string appInFrontUnknown() const { return m_source->unknownBecause(); }

signals:
    // appInFrontUnknown() changed: told when the reason changes, not at each switch.
    void appInFrontUnknownChanged();

private:
    void noteChange();

    std::shared_ptr<AppActivations> m_source;
    std::shared_ptr<const Clock> m_clock;
    std::string m_toldUnknown;
    std::optional<Date> m_watchedSince;
    struct Noted {
        std::uint64_t mark = 0;
        AppSwitch change;
    };
    // Bound: the switches since the latest snapshot's sample.
    std::deque<Noted> m_switches;
    std::uint64_t m_noted = 0;
    // The last switch a sample was asked to count, and the last one the latest snapshot counted.
    std::uint64_t m_taken = 0;
    std::uint64_t m_counted = 0;
};

} // namespace pelmora
