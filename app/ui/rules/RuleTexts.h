#pragma once

#include "app/model/processes/TargetKind.h"
#include "app/model/text/UserLocale.h"
#include "core/rules/Decision.h"
#include "core/rules/Rule.h"
#include "core/store/Date.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The sentences of the rule editor: what each section says under its controls, and the rows of what a
// rule matches now.
namespace pelmora::RuleTexts {

// A text under a section; a warning is drawn in orange.
struct Footer {
    std::string text;
    bool warning = false;

    bool operator==(const Footer&) const = default;
};

// What the rule's mode does.
std::string_view modeFooter(const Rule& rule);
// What the kind of target matches.
std::string_view targetFooter(TargetKind kind);
// When a subject counts as unused, or the warning that a rule without a condition never acts.
Footer conditionFooter(const Rule& rule);

// The most matches the editor lists.
inline constexpr std::size_t matchesShown = 12;
inline constexpr std::string_view noMatches = "Nothing running matches this rule.";
// "512 MB, unused for 1h 5m", measured to the latest sample.
std::string matchDetail(const Decision& match, Date now, const Locale& locale = userLocale());
// "Past the limit" or "Within the limit"; for an app rule while the app in front is unknown, that.
std::string_view matchValue(bool due, bool appInFrontUnknown = false);
// "and 3 more" for the matches beyond those listed; none when all are listed.
std::optional<std::string> moreMatches(std::size_t count);
// Says that the patterns also name processes of the desktop session itself, which the rule leaves
// alone; none when they name none.
std::optional<std::string> sessionNote(const std::vector<std::string>& names);

} // namespace pelmora::RuleTexts
