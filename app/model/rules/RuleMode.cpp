/*
 * Maps a rule's enabled and dryRun flags to a three-way mode and back, and takes each mode's title
 * from a fixed table.
 */
#include "app/model/rules/RuleMode.h"

#include "core/store/EnumTable.h"

namespace pelmora::RuleModes {

namespace {

// Never stored, so without raw values.
constexpr EnumTable<RuleMode, 3> modes{{{
    {RuleMode::off, {}, "Off"},
    {RuleMode::logOnly, {}, "Log Only"},
    {RuleMode::on, {}, "On"},
}}};
// Keeps the table in the same cases and order as allCases.
static_assert(modes.allCases() == allCases);

} // namespace

std::string_view title(RuleMode mode) {
    return modes.title(mode);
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
