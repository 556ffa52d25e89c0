/*
 * Turns process rows into the app picker's choices by grouping rows under their bundle id and
 * summing their memory, sorts them largest first, and appends the rule target's app when it is not
 * among them; it also formats a choice's title and maps a picked id back to an app target.
 */
#include "app/ui/rules/AppChoices.h"

#include "app/model/text/Format.h"

#include <algorithm>
#include <limits>
#include <map>

namespace pelmora::AppChoices {

std::vector<AppChoice> running(const std::vector<ProcRow>& rows, const RuleTarget& target,
                               std::string_view ownID, const NameOf& nameOf) {
    std::vector<AppChoice> choices;
    std::map<std::string, std::size_t> index;
    for (const auto& row : rows) {
        if (!row.bundleID || !row.appBundlePath || *row.bundleID == ownID)
            continue;
        // The index maps each bundle id to its choice's position. Only the id's first row adds a
        // choice, named from that row's bundle path, and every row of the id adds its footprint:
        // rows of 100 and 50 bytes give one choice of 150.
        auto [at, added] = index.try_emplace(*row.bundleID, choices.size());
        if (added)
            choices.push_back({*row.bundleID, nameOf(*row.appBundlePath), 0});
        // Held at the largest figure rather than wrapping round to a small one.
        auto& memory = choices[at->second].memory;
        if (__builtin_add_overflow(memory, row.sample.footprint, &memory))
            memory = std::numeric_limits<std::uint64_t>::max();
    }
    // The sort leaves the positions in the index stale, which is harmless because the index is
    // only asked whether an id is present afterwards. Being stable, the sort keeps first-seen
    // order among equal figures.
    std::stable_sort(choices.begin(), choices.end(),
                     [](const AppChoice& a, const AppChoice& b) { return a.memory > b.memory; });
    if (const auto* app = target.as<RuleTarget::App>();
        app && !app->bundleID.empty() && !index.contains(app->bundleID))
        choices.push_back({app->bundleID, app->name, 0});
    return choices;
}

std::string title(const AppChoice& choice, const Locale& locale) {
    if (choice.memory == 0)
        return choice.name;
    return choice.name + ", " + Format::bytes(choice.memory, locale);
}

RuleTarget chosen(const std::string& id, const std::vector<AppChoice>& choices) {
    if (id.empty())
        return RuleTarget::app("", "");
    for (const auto& choice : choices)
        if (choice.id == id)
            return RuleTarget::app(id, choice.name);
    return RuleTarget::app(id, id);
}

} // namespace pelmora::AppChoices
