#pragma once

#include "core/rules/Rule.h"

#include <array>
#include <optional>
#include <string_view>

namespace pelmora {

// What a rule watches, as the rule editor and the New Rule sheet offer it.
enum class TargetKind { app, command, agent };

namespace TargetKinds {

inline constexpr std::array<TargetKind, 3> allCases{TargetKind::app, TargetKind::command, TargetKind::agent};

// "app", "command", "agent".
std::string_view rawValue(TargetKind kind);
// Exact, case-sensitive.
std::optional<TargetKind> fromRawValue(std::string_view raw);

// Claude Code sessions that never got a prompt are agent sessions too.
TargetKind of(const RuleTarget& target);

} // namespace TargetKinds
} // namespace pelmora
