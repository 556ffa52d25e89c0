#include "app/ui/rules/RuleRows.h"

#include "app/model/rules/RuleMode.h"
#include "app/model/rules/RuleSummary.h"

namespace pelmora {

RuleRow RuleRow::of(const Rule& rule, const RuleStatus& status, const Locale& locale) {
    auto mode = RuleModes::of(rule);
    return {rule.name,           RuleSummary::of(rule, locale),       status.line(),
            !status.due.empty(), std::string(RuleModes::title(mode)), mode == RuleMode::on};
}

} // namespace pelmora
