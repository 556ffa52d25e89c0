#include "app/model/RuleMode.h"

namespace pelmora::RuleModes {

std::string_view title(RuleMode mode) {
    switch (mode) {
    case RuleMode::off:
        return "Off";
    case RuleMode::logOnly:
        return "Log Only";
    case RuleMode::on:
        return "On";
    }
    return {};
}

RuleMode of(const Rule& rule) {
    if (!rule.enabled)
        return RuleMode::off;
    return rule.dryRun ? RuleMode::logOnly : RuleMode::on;
}

void apply(RuleMode mode, Rule& rule) {
    rule.enabled = mode != RuleMode::off;
    rule.dryRun = mode != RuleMode::on;
}

} // namespace pelmora::RuleModes
