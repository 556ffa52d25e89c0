#include "app/model/suggestions/Suggestions.h"
#include "app/model/Changed.h"

#include <algorithm>
#include <utility>

namespace pelmora {

Suggestions::Suggestions(const ProcessLines& lines, Settings& settings, ProcessControl& control,
                         QObject* parent)
    : QObject(parent), m_lines(lines), m_settings(settings), m_control(control) {
    connect(&m_settings, &Settings::hiddenSuggestionsChanged, this, &Suggestions::hiddenChanged);
}

void Suggestions::setAll(std::vector<Suggestion> suggestions) {
    if (replace(m_suggestions, std::move(suggestions)))
        emit changed();
}

// Compared with the latest sample's date rather than the clock: a hiding that ends between two ticks
// ends with the next sample.
std::vector<Suggestion> Suggestions::visible() const {
    std::vector<Suggestion> visible;
    auto hiddenUntil = hidden();
    Date sampled = m_lines.snapshot().date;
    for (const auto& suggestion : m_suggestions) {
        auto hidden = hiddenUntil.find(suggestion.id);
        Date until = hidden == hiddenUntil.end() ? Date::distantPast() : hidden->second;
        if (until < sampled)
            visible.push_back(suggestion);
    }
    return visible;
}

void Suggestions::hide(const Suggestion& suggestion, Date until) {
    Date now = m_lines.now();
    auto hidden = this->hidden();
    std::erase_if(hidden, [now](const auto& entry) { return entry.second <= now; });
    hidden[suggestion.id] = until;
    setHidden(std::move(hidden));
}

// The suggestion leaves the lists before the first wait; the next tick brings it back if it still holds.
// It acts on the processes it was found about, never on one that took over a pid since.
QCoro::Task<> Suggestions::act(Suggestion suggestion, std::optional<RuleAction> action) {
    auto remaining = m_suggestions;
    std::erase_if(remaining, [&](const Suggestion& s) { return s.id == suggestion.id; });
    setAll(std::move(remaining));

    auto targets = suggestion.targets();
    // Awaited calls are statements of their own (Polling.h).
    switch (action.value_or(suggestion.action)) {
    case RuleAction::notify:
        break;
    case RuleAction::terminate: {
        auto ending = m_control.terminate(std::move(targets), false);
        co_await std::move(ending);
        break;
    }
    case RuleAction::quit:
        m_control.quit(targets);
        break;
    case RuleAction::relaunch: {
        auto relaunching = m_control.relaunchApps(std::move(targets));
        co_await std::move(relaunching);
        break;
    }
    case RuleAction::lowerPriority: {
        auto lowering = m_control.lowerProcesses(std::move(targets));
        co_await std::move(lowering);
        break;
    }
    }
}

} // namespace pelmora
