/*
 * Follows the app in front through an AppActivations source. The move handler queues each switch
 * under a rising mark. The change handler keeps watchedSince and tells when the unknown reason
 * changes. take hands out the switches past m_taken, and counted drops those a snapshot covered,
 * so the queue holds only uncounted switches. Questions about recent use read both the front now
 * and that queue.
 */
#include "app/model/front/FrontWatch.h"

#include <algorithm>

namespace pelmora {

FrontWatch::FrontWatch(std::shared_ptr<AppActivations> source, std::shared_ptr<const Clock> clock,
                       bool countSwitches, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_clock(std::move(clock)),
      m_toldUnknown(appInFrontUnknown()) {
    // Set before the state is read, so that no switch is lost.
    if (countSwitches)
        m_source->setMoveHandler([this](const FrontMove& move) {
            // Switches naming no app are not kept. Marks start at 1 and rise by one per kept
            // switch.
            if (move.process.app)
                m_switches.push_back({++m_noted, {move.process.app->bundlePath, move.at, move.arrived}});
        });
    m_source->setChangeHandler([this] {
        noteChange();
        if (auto why = appInFrontUnknown(); why != m_toldUnknown) {
            m_toldUnknown = std::move(why);
            emit appInFrontUnknownChanged();
        }
    });
    // Reads the state once here, so watchedSince does not wait for a change.
    noteChange();
}

FrontWatch::~FrontWatch() {
    m_source->setMoveHandler({});
    m_source->setChangeHandler({});
}

// Naming keeps the date: a switch is no reason to count every app as used.
void FrontWatch::noteChange() {
    auto state = inFront().state;
    bool tells = state == AppInFront::State::known || state == AppInFront::State::naming;
    if (tells && !m_watchedSince)
        m_watchedSince = m_clock->now();
    else if (!tells)
        m_watchedSince.reset();
}

std::optional<DesktopApp> FrontWatch::app() const {
    auto front = inFront();
    if (front.state != AppInFront::State::known || !front.front)
        return std::nullopt;
    return front.front->app;
}

FrontWatch::Taken FrontWatch::take() {
    Taken taken;
    // Only marks above m_taken are handed out, so no sample gets a switch twice, though it stays
    // queued until counted. For example, with marks 1 to 5 kept and m_taken 3, the result is
    // switches 4 and 5, upTo 5.
    for (const auto& noted : m_switches)
        if (noted.mark > m_taken)
            taken.switches.push_back(noted.change);
    m_taken = m_noted;
    taken.upTo = m_noted;
    return taken;
}

void FrontWatch::counted(std::uint64_t upTo) {
    // max keeps the counted mark from going back when an older mark arrives late.
    m_counted = std::max(m_counted, upTo);
    while (!m_switches.empty() && m_switches.front().mark <= m_counted)
        m_switches.pop_front();
}

// While nothing tells, what may act on apps at all is the rules' to say.
bool FrontWatch::usedSinceSample(const std::string& bundlePath) const {
    switch (inFront().state) {
    case AppInFront::State::unknown:
        return false;
    case AppInFront::State::naming:
    case AppInFront::State::unnamed:
        return true;
    case AppInFront::State::known:
        break;
    }
    return lastUseSinceSample(bundlePath, m_clock->now()).has_value();
}

std::optional<Date> FrontWatch::lastUseSinceSample(const std::string& bundlePath, Date now) const {
    if (auto front = app(); front && front->bundlePath == bundlePath)
        return now;
    std::optional<Date> last;
    for (const auto& noted : m_switches)
        if (noted.change.bundlePath == bundlePath)
            last = std::max(last.value_or(noted.change.at), noted.change.at);
    return last;
}

} // namespace pelmora
