/*
 * Turns plain Suggestion values into what the Suggestions section shows: grouping and order, each
 * group's sentence, the primary button's title and accessible name, the figure, the toolbar
 * subtitle and the list of actions for menus. The functions keep no state, so the row and the view
 * call them again on every display, fill or refresh.
 */
#include "app/ui/suggestions/SuggestionRows.h"

#include "app/model/suggestions/SuggestionKinds.h"
#include "app/model/text/Format.h"
#include "core/suggestions/Cores.h"

#include <algorithm>

namespace pelmora::SuggestionRows {

// Scans the whole list once for each kind, so the groups follow the order of
// SuggestionKinds::allCases, not the order of the suggestions.
std::vector<Group> groups(const std::vector<Suggestion>& visible) {
    std::vector<Group> out;
    for (auto kind : SuggestionKinds::allCases) {
        Group group{kind, {}};
        for (const auto& suggestion : visible)
            if (suggestion.kind == kind)
                group.suggestions.push_back(suggestion);
        // A kind with no suggestions gets no group at all.
        if (group.suggestions.empty())
            continue;
        // A stable sort on ">" keeps the model's order among equals; for CPU 1.5, none, 0.7 the
        // order is 1.5, 0.7, none, and none ties with 0.
        std::stable_sort(
            group.suggestions.begin(), group.suggestions.end(),
            [](const Suggestion& a, const Suggestion& b) { return a.cpu.value_or(0) > b.cpu.value_or(0); });
        out.push_back(std::move(group));
    }
    return out;
}

std::string explanation(Suggestion::Kind kind) {
    switch (kind) {
    case Suggestion::Kind::simulator:
        return "A booted simulator keeps every one of its processes in memory until it shuts down, open "
               "window or not.";
    case Suggestion::Kind::leftRunning:
        return "Dev servers whose terminal or agent has quit, still listening on a port.";
    case Suggestion::Kind::growing:
        return "Memory has risen steadily for at least two hours, a common sign of a leak.";
    case Suggestion::Kind::duplicate:
        return "The same command in the same project, started more than once.";
    case Suggestion::Kind::busy:
        return "Half a CPU core or more for at least 15 minutes, while not the frontmost app.";
    case Suggestion::Kind::idle:
        return "Unused for a while and either large or mostly compressed while the computer swaps.";
    }
    // Reached only for a value outside the listed kinds.
    return {};
}

std::string primaryTitle(const Suggestion& suggestion) {
    // Simulator and duplicate take their title from the kind; a duplicate with one pid reads "Stop
    // Old Copy", with two or more "Stop Old Copies".
    switch (suggestion.kind) {
    case Suggestion::Kind::simulator:
        return "Shut Down";
    case Suggestion::Kind::duplicate:
        return suggestion.pids.size() == 1 ? "Stop Old Copy" : "Stop Old Copies";
    default:
        break;
    }
    switch (suggestion.action) {
    case RuleAction::quit:
        return "Quit";
    case RuleAction::relaunch:
        return "Restart";
    case RuleAction::notify:
    case RuleAction::terminate:
    case RuleAction::lowerPriority:
        break;
    }
    // notify, terminate and lowerPriority all fall through to "Stop".
    return "Stop";
}

std::string accessibleName(const Suggestion& suggestion) {
    return primaryTitle(suggestion) + " " + suggestion.title;
}

std::string figure(const Suggestion& suggestion, const Locale& locale) {
    // A suggestion with CPU shows cores even when it also has memory.
    if (suggestion.cpu)
        return cores(*suggestion.cpu, std::nullopt, locale);
    return Format::bytes(suggestion.memory, locale);
}

std::string subtitle(const std::vector<Suggestion>& visible, const Locale& locale) {
    if (visible.empty())
        return {};
    // Adds memory over every visible suggestion, CPU ones included, even though their own figure
    // shows cores.
    std::uint64_t memory = 0;
    for (const auto& suggestion : visible)
        memory += suggestion.memory;
    std::string count =
        visible.size() == 1 ? "1 suggestion" : std::to_string(visible.size()) + " suggestions";
    return Format::bytes(memory, locale) + " in " + count;
}

// Items are appended in a fixed order: primary, quit, lower priority, Make Rule, then divider,
// snooze and ignore.
std::vector<MenuItem> menu(const Suggestion& suggestion, bool includesPrimary) {
    std::vector<MenuItem> items;
    if (includesPrimary)
        items.push_back({Item::primary, primaryTitle(suggestion)});
    // Quit is offered for an app with a bundle path, unless its primary action already quits.
    if (suggestion.bundlePath && suggestion.action != RuleAction::quit)
        items.push_back({Item::quit, "Quit " + suggestion.title});
    // Lower Priority is offered only for processes without a bundle path that are not simulators.
    if (!suggestion.bundlePath && suggestion.kind != Suggestion::Kind::simulator)
        items.push_back({Item::lowerPriority, "Lower Priority"});
    if (includesPrimary && suggestion.rule)
        items.push_back({Item::makeRule, "Make Rule"});
    // The divider, snooze and ignore are always added, so no menu is ever empty.
    items.push_back({Item::divider, {}});
    items.push_back({Item::snooze, "Snooze for a Day"});
    items.push_back({Item::ignore, "Ignore"});
    return items;
}

} // namespace pelmora::SuggestionRows
