#include "app/model/AppModel.h"

#include <algorithm>

namespace pelmora {

// The suggestion leaves the lists before the first wait; the next tick brings it back if it still holds.
// It acts on the processes it was found about, never on one that took over a pid since.
QCoro::Task<> AppModel::act(Suggestion suggestion, std::optional<RuleAction> action) {
    auto remaining = m_suggestions.all();
    std::erase_if(remaining, [&](const Suggestion& s) { return s.id == suggestion.id; });
    m_suggestions.setAll(std::move(remaining));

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
