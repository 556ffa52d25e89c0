/*
 * Produces the fixed sentences that the rule editor shows under its sections and beside its
 * matches. Each is chosen from a rule's state, its target kind, a list of names or a count. The
 * functions are independent of one another and keep no state.
 */
#include "app/ui/rules/RuleTexts.h"

#include "app/model/text/Format.h"

namespace pelmora::RuleTexts {

std::string_view modeFooter(const Rule& rule) {
    // A switched-off rule is described as inert even when dryRun is also set, because the disabled
    // check comes first.
    if (!rule.enabled)
        return "The rule does nothing.";
    if (rule.dryRun)
        return "Writes what the rule would do to Activity without doing it.";
    return "Acts on every match that meets the conditions, at most once every 10 minutes per match.";
}

std::string_view targetFooter(TargetKind kind) {
    switch (kind) {
    case TargetKind::app:
        return "Apps are listed by the memory they use now.";
    case TargetKind::command:
        return "Matches any process whose command line contains one of these. Separate several with commas; "
               "case is ignored.";
    case TargetKind::agent:
        return "A session is an agent program plus everything it started, such as MCP and language servers. "
               "Terminating a session ends all of them. Claude Code, Codex and Gemini can resume the "
               "conversation afterwards.";
    }
    return {};
}

Footer conditionFooter(const Rule& rule) {
    // Without a condition the footer is a warning, and no kind-specific text is added.
    if (!rule.hasCondition())
        return {"Pick at least one condition. Without one the rule never acts.", true};
    std::string text;
    switch (TargetKinds::of(rule.target)) {
    case TargetKind::app:
        text = "An app counts as unused from the moment it stops being the frontmost app.";
        break;
    case TargetKind::command:
        text = "A process counts as unused while its CPU stays under 1%. Pelmora starts counting when it "
               "starts watching.";
        break;
    case TargetKind::agent:
        text = "A session counts as unused while every one of its processes stays under 1% CPU. Pelmora "
               "starts counting when it starts watching.";
        break;
    }
    // An unset onlyWhenTight counts as false, so the memory-pressure sentence is added only when
    // it is explicitly on.
    if (rule.onlyWhenTight.value_or(false))
        text += " Memory is tight while Linux reports memory pressure, or after swap grew by 512 MB in 15 "
                "minutes.";
    return {text, false};
}

std::string matchDetail(const Decision& match, Date now, const Locale& locale) {
    return Format::bytes(match.memory, locale) + ", unused for " +
           Format::duration(match.unusedSince, now, locale);
}

std::string_view matchValue(bool due, bool appInFrontUnknown) {
    // An unknown front app takes precedence over due.
    if (appInFrontUnknown)
        return "App in front unknown";
    return due ? "Past the limit" : "Within the limit";
}

std::optional<std::string> sessionNote(const std::vector<std::string>& names) {
    if (names.empty())
        return std::nullopt;
    constexpr std::size_t listed = 3;
    std::string list;
    // Joins the first three names with commas. Example: five names a to e read "a, b, c and 2
    // more".
    for (std::size_t i = 0; i < names.size() && i < listed; ++i)
        list += (i == 0 ? "" : ", ") + names[i];
    if (names.size() > listed)
        list += " and " + std::to_string(names.size() - listed) + " more";
    return "Also matches processes of the desktop session itself (" + list + "). Pelmora leaves them alone.";
}

std::optional<std::string> moreMatches(std::size_t count) {
    // Only the count beyond matchesShown is named: 15 matches give "and 3 more", and 12 give none.
    if (count <= matchesShown)
        return std::nullopt;
    return "and " + std::to_string(count - matchesShown) + " more";
}

} // namespace pelmora::RuleTexts
