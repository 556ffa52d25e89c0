/*
 * Builds the rows of the New Rule sheet from the current process rows and agent sessions, and the
 * rule that adding one creates. apps and commands group rows by a key, keep first-seen order
 * through an index or a side vector, and add up footprints with a saturating sum. They then sort
 * largest first with a stable sort, so ties keep that order. App and command rows carry a rule
 * made by proposed, so each starts switched on, in Log Only, with a fresh id. rule then picks the
 * agent rule, the typed text's rule or a listed row's rule, and gives the copy a new id.
 */
#include "app/ui/rules/RuleSuggestions.h"

#include "app/model/rules/RuleSummary.h"
#include "app/model/text/Format.h"
#include "app/ui/rules/RuleEdits.h"
#include "core/rules/RuleEngine.h"
#include "core/text/Text.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <set>

namespace pelmora::RuleSuggestions {

namespace {

// How many command rows commands keeps; applied after sorting, so the largest groups survive.
constexpr std::size_t commandsListed = 40;

// Held at the largest figure rather than wrapping round to a small one.
std::uint64_t sum(std::uint64_t a, std::uint64_t b) {
    std::uint64_t total;
    // The builtin returns true on overflow; the wrapped value left in total is then discarded.
    if (__builtin_add_overflow(a, b, &total))
        return std::numeric_limits<std::uint64_t>::max();
    return total;
}

void largestFirst(std::vector<RuleSuggestion>& suggestions) {
    // Stable, so rows with equal memory keep the order in which their first process was seen.
    std::stable_sort(suggestions.begin(), suggestions.end(),
                     [](const RuleSuggestion& a, const RuleSuggestion& b) { return a.memory > b.memory; });
}

Rule proposed(std::string name, RuleTarget target, std::optional<std::int64_t> unusedMinutes,
              std::optional<std::int64_t> memoryMB, RuleAction action) {
    // Every proposal starts enabled with dryRun set, so adding it only logs until the user turns
    // it on.
    Rule rule;
    rule.id = Uuid::random();
    rule.name = std::move(name);
    rule.enabled = true;
    rule.dryRun = true;
    rule.target = std::move(target);
    rule.unusedMinutes = unusedMinutes;
    rule.memoryMB = memoryMB;
    rule.action = action;
    return rule;
}

} // namespace

std::int64_t memoryLimit(std::uint64_t memory) {
    // One and a half times, halves rounded down.
    auto wanted = sum(memory, memory / 2);
    // Memory is in bytes, and the first step strictly above the wanted figure wins. Example: 700
    // MiB is 734,003,200 bytes, and adding half gives 1,101,004,800. Neither 512 MiB nor 1024 MiB
    // (1,073,741,824) is above that, but 1536 MiB is, so the result is 1536.
    for (std::int64_t megabytes : {512, 1024, 1536, 2048, 4096, 8192})
        if (static_cast<std::uint64_t>(megabytes) * 1'048'576 > wanted)
            return megabytes;
    // Reached when the wanted figure is 8192 MiB or more, which includes a saturated sum.
    return 8192;
}

std::vector<RuleSuggestion> apps(const std::vector<ProcRow>& rows, std::string_view ownID,
                                 const NameOf& nameOf, const Locale& locale) {
    std::vector<RuleSuggestion> suggestions;
    std::map<std::string, std::size_t> index;
    for (const auto& row : rows) {
        // Rows without a desktop id or entry path, and the application's own rows, are never
        // offered.
        if (!row.bundleID || !row.appBundlePath || *row.bundleID == ownID)
            continue;
        // Several processes of one app share a bundle id; the index maps it to a single row, and
        // the first process's entry path is the one kept.
        auto [at, added] = index.try_emplace(*row.bundleID, suggestions.size());
        if (added)
            suggestions.push_back({*row.bundleID, "", "", row.appBundlePath, 0, {}});
        auto& suggestion = suggestions[at->second];
        suggestion.memory = sum(suggestion.memory, row.sample.footprint);
    }
    // Titles, details and rules are filled only after all footprints are summed, so the memory
    // limit covers the whole app and nameOf runs once per app.
    for (auto& suggestion : suggestions) {
        suggestion.title = nameOf(*suggestion.bundlePath);
        suggestion.detail = Format::bytes(suggestion.memory, locale);
        suggestion.rule = proposed("Restart " + suggestion.title + " when it grows",
                                   RuleTarget::app(suggestion.id, suggestion.title), 60,
                                   memoryLimit(suggestion.memory), RuleAction::relaunch);
    }
    largestFirst(suggestions);
    return suggestions;
}

std::vector<RuleSuggestion> commands(const std::vector<ProcRow>& rows, const Protection& protection,
                                     const Locale& locale) {
    struct Group {
        std::size_t count = 0;
        std::uint64_t memory = 0;
        std::set<std::string> folders;
    };
    // std::map orders groups by match text; this vector keeps the first-seen order that the output
    // starts from before sorting.
    std::vector<std::string> order;
    std::map<std::string, Group> groups;
    for (const auto& row : rows) {
        // Processes inside an app belong to the app list, and processes the protection refuses are
        // never offered.
        if (row.appBundlePath || !protection.mayActOn(row.sample))
            continue;
        auto match = row.sample.ruleMatch();
        auto [at, added] = groups.try_emplace(match);
        if (added)
            order.push_back(match);
        auto& group = at->second;
        ++group.count;
        group.memory = sum(group.memory, row.sample.footprint);
        // Only each project folder's last path component is kept; the set drops duplicates and
        // sorts the names alphabetically.
        if (row.project)
            group.folders.emplace(text::lastPathComponent(*row.project));
    }

    std::vector<RuleSuggestion> suggestions;
    for (const auto& match : order) {
        const auto& group = groups[match];
        std::string detail = group.count == 1 ? "1 process" : std::to_string(group.count) + " processes";
        std::size_t named = 0;
        // Names at most three folders in sorted order. Example: two processes with folders d, b, a
        // and c read "2 processes in a, b, c", then the size.
        for (const auto& folder : group.folders) {
            if (named == 3)
                break;
            detail += (named++ == 0 ? " in " : ", ") + folder;
        }
        detail += ", " + Format::bytes(group.memory, locale);
        // Command rows have no entry path, and the match text serves as both id and title. The
        // rule stops matches after 120 unused minutes and sets no memory condition.
        suggestions.push_back({match, match, detail, std::nullopt, group.memory,
                               proposed("Stop idle " + match, RuleTarget::command({match}), 120, std::nullopt,
                                        RuleAction::terminate)});
    }
    largestFirst(suggestions);
    // Trimmed after sorting, so the 40 largest groups remain.
    if (suggestions.size() > commandsListed)
        suggestions.resize(commandsListed);
    return suggestions;
}

std::vector<RuleSuggestion> agents(const World& world, bool onlyWithoutPrompt, const Locale& locale) {
    // A throwaway rule that is never stored, used only to ask the engine which sessions an agent
    // rule would cover now.
    Rule probe;
    probe.id = Uuid::random();
    probe.target = RuleTarget::agentSession(Rule::defaultAgentNames(), onlyWithoutPrompt);
    probe.action = RuleAction::terminate;

    std::vector<RuleSuggestion> suggestions;
    for (const auto& session : RuleEngine::candidates(probe, world)) {
        std::string detail = Format::bytes(session.memory, locale);
        // All pids but one count as helpers; an empty list gives zero instead of wrapping the
        // unsigned size.
        auto helpers = session.pids.empty() ? 0 : session.pids.size() - 1;
        if (helpers == 1)
            detail += " with 1 helper";
        else if (helpers > 1)
            detail += " with " + std::to_string(helpers) + " helpers";
        // Agent rows carry an empty rule, because rule returns agentRule for the agent kind before
        // it looks at the listed rows.
        suggestions.push_back({session.subjectKey, session.title, detail, std::nullopt, session.memory, {}});
    }
    largestFirst(suggestions);
    return suggestions;
}

Rule agentRule(bool onlyWithoutPrompt) {
    // Sessions that never got a prompt are stopped after 30 unused minutes, and any idle session
    // after 60.
    return proposed(onlyWithoutPrompt ? "Claude Code sessions that never got a prompt"
                                      : "Idle AI agent sessions",
                    RuleTarget::agentSession(Rule::defaultAgentNames(), onlyWithoutPrompt),
                    onlyWithoutPrompt ? 30 : 60, std::nullopt, RuleAction::terminate);
}

std::optional<Rule> typedRule(std::string_view typed) {
    // Text made only of blanks yields no rule, so for commands a selected row can still apply.
    auto text = text::trimmingBlanks(typed);
    if (text.empty())
        return std::nullopt;
    // The rule's name keeps the whole trimmed text, while the target gets its comma-separated
    // pieces as patterns.
    return proposed("Stop idle " + std::string(text), RuleTarget::command(RuleEdits::splitPatterns(text)),
                    120, std::nullopt, RuleAction::terminate);
}

std::optional<Rule> rule(TargetKind kind, const std::optional<std::string>& selection, std::string_view typed,
                         bool onlyWithoutPrompt, const std::vector<RuleSuggestion>& listed) {
    if (kind == TargetKind::agent)
        return agentRule(onlyWithoutPrompt);
    // For commands, non-blank typed text wins over a selected row; for apps, typed text is
    // ignored.
    if (kind == TargetKind::command)
        if (auto typedOne = typedRule(typed))
            return typedOne;
    if (!selection)
        return std::nullopt;
    // A selection that is no longer among the listed rows, for example after its process ended,
    // yields no rule.
    for (const auto& suggestion : listed) {
        if (suggestion.id != *selection)
            continue;
        auto chosen = suggestion.rule;
        // A fresh id on every call, so adding the same row twice makes two distinct rules.
        chosen.id = Uuid::random();
        chosen.enabled = true;
        chosen.dryRun = true;
        return chosen;
    }
    return std::nullopt;
}

std::string description(const Rule& rule, const Locale& locale) {
    return RuleSummary::of(rule, locale) +
           ". Starts in Log Only, so it only writes what it would do to Activity.";
}

std::string_view prompt(TargetKind kind) {
    switch (kind) {
    case TargetKind::app:
        return "Choose an app.";
    case TargetKind::command:
        return "Choose a process or type part of its command line.";
    case TargetKind::agent:
        // Agents need no choice, so they get an empty prompt.
        break;
    }
    return {};
}

std::string_view listHeader(TargetKind kind, bool onlyWithoutPrompt) {
    switch (kind) {
    case TargetKind::app:
        return "Apps running now";
    case TargetKind::command:
        return "Commands running now";
    case TargetKind::agent:
        break;
    }
    // Reached only for agents, whose header depends on whether only prompt-less sessions are
    // listed.
    return onlyWithoutPrompt ? "Claude Code sessions running now that never got a prompt"
                             : "AI agent sessions running now, with everything they started";
}

} // namespace pelmora::RuleSuggestions
