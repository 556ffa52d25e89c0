#pragma once

#include "core/rules/Rule.h"

#include <array>
#include <string_view>

namespace pelmora {

// The three-way mode over a rule's two flags. Never stored: read from the flags and written back.
enum class RuleMode { off, logOnly, on };

namespace RuleModes {

inline constexpr std::array<RuleMode, 3> allCases{RuleMode::off, RuleMode::logOnly, RuleMode::on};

// "Off", "Log Only", "On".
std::string_view title(RuleMode mode);

// A rule that is not enabled is off whatever its dryRun says.
RuleMode of(const Rule& rule);

// Off keeps dryRun set, so that switching a Log Only rule off and on again changes only enabled.
void apply(RuleMode mode, Rule& rule);

} // namespace RuleModes
} // namespace pelmora
