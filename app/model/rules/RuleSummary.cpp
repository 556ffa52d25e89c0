/*
 * Writes a rule as its action's title, then "when" and its conditions joined by "and", or a fixed
 * text for a rule without a condition.
 */
#include "app/model/rules/RuleSummary.h"

#include "app/model/text/Format.h"

#include <algorithm>
#include <vector>

namespace pelmora::RuleSummary {

std::string of(const Rule& rule, const Locale& locale) {
    if (!rule.hasCondition())
        return "Needs a condition";
    std::vector<std::string> conditions;
    if (rule.unusedMinutes) {
        // Only the span counts, so any moment serves as now; in doubles the product cannot wrap.
        const Date now{0};
        conditions.push_back(
            "unused for " +
            Format::duration(now - static_cast<double>(*rule.unusedMinutes) * 60, now, locale));
    }
    if (rule.memoryMB) {
        // Clamped before the multiply, so the byte count cannot wrap: a limit of -5 reads as 0
        // bytes, and one above Rule::maxMemoryMB reads at that maximum.
        auto limit =
            static_cast<std::uint64_t>(std::clamp(*rule.memoryMB, std::int64_t{0}, Rule::maxMemoryMB));
        conditions.push_back("using over " + Format::bytes(limit * 1'048'576, locale));
    }
    if (rule.onlyWhenTight.value_or(false))
        conditions.push_back("memory is tight");

    std::string text = std::string(RuleActions::title(rule.action)) + " when ";
    for (std::size_t i = 0; i < conditions.size(); ++i)
        text += (i == 0 ? "" : " and ") + conditions[i];
    return text;
}

} // namespace pelmora::RuleSummary
