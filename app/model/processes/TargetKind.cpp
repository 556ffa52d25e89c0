/*
 * Converts each TargetKind to and from its stored text through one table, which a compile-time
 * check holds to allCases, and tells which kind a rule target is.
 */
#include "app/model/processes/TargetKind.h"

#include "core/store/EnumTable.h"

#include <variant>

namespace pelmora::TargetKinds {

namespace {

constexpr EnumTable<TargetKind, 3> kinds{{{
    {TargetKind::app, "app", {}},
    {TargetKind::command, "command", {}},
    {TargetKind::agent, "agent", {}},
}}};
static_assert(kinds.allCases() == allCases);

} // namespace

std::string_view rawValue(TargetKind kind) {
    return kinds.rawValue(kind);
}

std::optional<TargetKind> fromRawValue(std::string_view raw) {
    return kinds.fromRawValue(raw);
}

TargetKind of(const RuleTarget& target) {
    if (target.as<RuleTarget::App>())
        return TargetKind::app;
    if (target.as<RuleTarget::Command>())
        return TargetKind::command;
    // A target that holds neither an app nor a command counts as an agent.
    return TargetKind::agent;
}

} // namespace pelmora::TargetKinds
