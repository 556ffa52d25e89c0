/*
 * Records what a Log Only rule would have done instead of acting. carryOut turns the rule's action
 * into a "Would …" outcome and writes it to the system log. For a notify action it may also raise
 * a notification. It then appends an activity entry to the store and puts it at the front of the
 * in-memory activity list.
 */
#include "app/model/AppModel.h"
#include "app/model/UserLocale.h"
#include "core/text/Text.h"

namespace pelmora {

namespace {

// An action outside the listed cases gets an empty label.
std::string label(RuleAction action) {
    switch (action) {
    case RuleAction::notify:
        return "Notify";
    case RuleAction::terminate:
        return "Terminate";
    case RuleAction::quit:
        return "Quit";
    case RuleAction::relaunch:
        return "Relaunch";
    case RuleAction::lowerPriority:
        return "Lower Priority";
    }
    return {};
}

} // namespace

// A rule in Log Only touches no process: it records what it would have done.
QCoro::Task<> AppModel::carryOut(Decision decision) {
    const Rule& rule = decision.rule;
    // Only Log Only rules are handled here; any other rule returns before anything is logged or
    // recorded.
    if (!rule.dryRun)
        co_return;
    // For example, lowerPriority becomes "Would lower priority".
    std::string outcome = "Would " + text::lowercased(label(rule.action));
    Date date = m_services.clock->now();
    m_services.log->info(rule.name + ": " + outcome + " " + decision.title);
    if (m_services.defaults->notifyOnAction() && rule.action == RuleAction::notify)
        notify(decision.title + " is over its limit", decision.reason(date, userLocale()),
               AppSection::activity);

    ActivityEntry entry(date, rule.name, decision.title, outcome, decision.memory, rule.dryRun,
                        decision.subjectKey, decision.compressed);
    m_store.append(entry);
    // Copies the list and sets it whole, with the newest entry first.
    auto activity = m_activity;
    activity.insert(activity.begin(), std::move(entry));
    setActivity(std::move(activity));
}

} // namespace pelmora
