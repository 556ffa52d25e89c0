#include "app/model/AppModel.h"

#include <algorithm>

namespace pelmora {

// Compared with the latest sample's date rather than the clock: a hiding that ends between two ticks
// ends with the next sample.
std::vector<Suggestion> AppModel::visibleSuggestions() const {
    std::vector<Suggestion> visible;
    for (const auto& suggestion : m_suggestions) {
        auto hidden = m_hiddenSuggestions.find(suggestion.id);
        Date until = hidden == m_hiddenSuggestions.end() ? Date::distantPast() : hidden->second;
        if (until < m_snapshot.date)
            visible.push_back(suggestion);
    }
    return visible;
}

void AppModel::hide(const Suggestion& suggestion, Date until) {
    Date now = m_services.clock->now();
    auto hidden = m_hiddenSuggestions;
    std::erase_if(hidden, [now](const auto& entry) { return entry.second <= now; });
    hidden[suggestion.id] = until;
    setHiddenSuggestions(std::move(hidden));
}

// The suggestion leaves the lists before the first wait; the next tick brings it back if it still holds.
QCoro::Task<> AppModel::act(Suggestion suggestion, std::optional<RuleAction> action) {
    auto remaining = m_suggestions;
    std::erase_if(remaining, [&](const Suggestion& s) { return s.id == suggestion.id; });
    setSuggestions(std::move(remaining));

    // Awaited calls are statements of their own (Polling.h).
    switch (action.value_or(suggestion.action)) {
    case RuleAction::notify:
        break;
    case RuleAction::terminate: {
        auto ending = terminate(suggestion.pids, false);
        co_await std::move(ending);
        break;
    }
    case RuleAction::quit:
        for (const auto& instance : runningApps(suggestion.pids))
            m_services.runningApps->terminate(instance);
        break;
    case RuleAction::relaunch: {
        auto relaunching = relaunch(suggestion.pids);
        co_await std::move(relaunching);
        break;
    }
    case RuleAction::lowerPriority:
        lowerPriority(suggestion.pids);
        break;
    }
}

} // namespace pelmora
