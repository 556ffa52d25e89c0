#include "app/desktop/ReportedActivations.h"

namespace pelmora {

ReportedActivations::ReportedActivations(ActivationSource source, WindowApps windows,
                                         std::shared_ptr<const Clock> clock)
    : m_source(source), m_windows(std::move(windows)), m_clock(std::move(clock)) {}

// What was in front leaves it the moment the switch is seen, since it is known already; what comes is
// known once named.
void ReportedActivations::seen(std::optional<Window> window, Date at) {
    if (m_told && *m_told == window)
        return;
    m_told = window;
    bool told = m_state.state == AppInFront::State::known || m_state.state == AppInFront::State::unnamed;
    std::optional<ActiveApp> left = m_state.state == AppInFront::State::known ? m_state.front : std::nullopt;
    m_naming.push_back(at);
    if (told)
        setState(AppInFront{AppInFront::State::naming, {}, std::nullopt, {}});
    if (left)
        move({*left, false, at});
    if (told && m_changed)
        m_changed();
    // Through the same queue when no window is in front, so that it comes after the answers before it.
    auto pid = window ? window->pid : std::nullopt;
    std::string appId = window ? window->appId : std::string();
    m_windows.identify(
        pid, std::move(appId),
        [this, generation = m_generation, isWindow = window.has_value()](std::optional<ActiveApp> front) {
            named(std::move(front), isWindow, generation);
        });
}

void ReportedActivations::named(std::optional<ActiveApp> front, bool window, std::uint64_t generation) {
    // The answer to a window told before the source stopped answering.
    if (generation != m_generation || m_naming.empty())
        return;
    // Some window is in front and nothing says whose: it may be any app's.
    bool unnamed = window && (!front || (front->pid <= 0 && !front->app));
    if (unnamed)
        front.reset();
    Date at = m_naming.front();
    m_naming.pop_front();
    bool stateChanges = m_naming.empty() || m_state.state == AppInFront::State::unknown;
    if (m_naming.empty())
        setState(unnamed ? AppInFront{AppInFront::State::unnamed, {}, std::nullopt, at}
                         : AppInFront{AppInFront::State::known, {}, front, at});
    else if (m_state.state == AppInFront::State::unknown)
        setState(AppInFront{AppInFront::State::naming, {}, std::nullopt, {}});
    if (front) {
        move({*front, true, at});
        // Already gone again: the next switch was seen while this one was named.
        if (!m_naming.empty())
            move({*front, false, m_naming.front()});
    }
    if (stateChanges && m_changed)
        m_changed();
}

// The source is named once it answers, never before, so that the log names no source the session
// lacks; what follows a loss is a warning as the loss was.
void ReportedActivations::setState(AppInFront state) {
    bool told = m_state.state == AppInFront::State::unknown;
    bool tells = state.state == AppInFront::State::unknown;
    if (told && !tells) {
        if (!m_answered)
            qCInfo(activationsLog) << "The app in front comes from:" << activationSourceName(m_source);
        else
            qCWarning(activationsLog)
                << "The app in front comes from:" << activationSourceName(m_source) << "again";
        m_answered = true;
    }
    m_state = std::move(state);
}

void ReportedActivations::lose(std::string_view why, std::string line) {
    ++m_generation;
    m_naming.clear();
    m_told.reset();
    bool told = m_state.state != AppInFront::State::unknown;
    if (!told && m_state.why == line)
        return;
    if (told)
        qCWarning(activationsLog).noquote()
            << activationSourceName(m_source) << "no longer tells which app is in front:"
            << (why.empty() ? QStringLiteral("it stopped answering")
                            : QString::fromUtf8(why.data(), static_cast<qsizetype>(why.size())));
    // Every app counts as in use while nothing tells: what was in front has not left it as far as
    // anyone knows.
    m_state = AppInFront{AppInFront::State::unknown, std::move(line), std::nullopt, {}};
    if (m_changed)
        m_changed();
}

void ReportedActivations::sayUnknown(std::string line) {
    if (m_state.state != AppInFront::State::unknown || m_state.why == line)
        return;
    m_state.why = std::move(line);
    if (m_changed)
        m_changed();
}

void ReportedActivations::hand(QObject* receiver, std::function<void()> report) {
    ++m_untold;
    QMetaObject::invokeMethod(
        receiver,
        [this, report = std::move(report)] {
            --m_untold;
            report();
        },
        Qt::QueuedConnection);
}

// Asked first, so that what the source's thread hands over on being asked counts.
bool ReportedActivations::changeUntold() {
    bool settled = askedSettled();
    return !settled || m_untold > 0;
}

void ReportedActivations::move(const FrontMove& moved) const {
    if (m_moved)
        m_moved(moved);
}

} // namespace pelmora
