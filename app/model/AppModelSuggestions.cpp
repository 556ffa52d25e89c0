#include "app/model/AppModel.h"

#include <algorithm>

namespace pelmora {

// Compared with the latest sample's date rather than the clock: a hiding that ends between two ticks
// ends with the next sample.
std::vector<Suggestion> AppModel::visibleSuggestions() const {
    std::vector<Suggestion> visible;
    auto hiddenUntil = hiddenSuggestions();
    for (const auto& suggestion : m_suggestions) {
        auto hidden = hiddenUntil.find(suggestion.id);
        Date until = hidden == hiddenUntil.end() ? Date::distantPast() : hidden->second;
        if (until < m_snapshot.date)
            visible.push_back(suggestion);
    }
    return visible;
}

void AppModel::hide(const Suggestion& suggestion, Date until) {
    Date now = m_services.clock->now();
    auto hidden = hiddenSuggestions();
    std::erase_if(hidden, [now](const auto& entry) { return entry.second <= now; });
    hidden[suggestion.id] = until;
    setHiddenSuggestions(std::move(hidden));
}

// The suggestion leaves the lists before the first wait; the next tick brings it back if it still holds.
// It acts on the processes it was found about, never on one that took over a pid since.
QCoro::Task<> AppModel::act(Suggestion suggestion, std::optional<RuleAction> action) {
    auto remaining = m_suggestions;
    std::erase_if(remaining, [&](const Suggestion& s) { return s.id == suggestion.id; });
    setSuggestions(std::move(remaining));

    auto targets = suggestion.targets();
    // Awaited calls are statements of their own (Polling.h).
    switch (action.value_or(suggestion.action)) {
    case RuleAction::notify:
        break;
    case RuleAction::terminate: {
        auto ending = terminate(std::move(targets), false);
        co_await std::move(ending);
        break;
    }
    case RuleAction::quit:
        quit(targets);
        break;
    case RuleAction::relaunch: {
        auto relaunching = relaunchApps(std::move(targets));
        co_await std::move(relaunching);
        break;
    }
    case RuleAction::lowerPriority: {
        auto lowering = lowerProcesses(std::move(targets));
        co_await std::move(lowering);
        break;
    }
    }
}

} // namespace pelmora
