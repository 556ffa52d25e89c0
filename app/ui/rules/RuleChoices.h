#pragma once

#include "app/model/processes/TargetKind.h"
#include "app/model/text/UserLocale.h"
#include "core/rules/Rule.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the rule editor's pickers offer and how they title it.
namespace pelmora::RuleChoices {

inline constexpr std::array<std::int64_t, 7> unusedPresets{15, 30, 60, 120, 240, 480, 1440};
// MiB.
inline constexpr std::array<std::int64_t, 6> memoryPresets{512, 1024, 1536, 2048, 4096, 8192};

// The first item of both condition pickers, for no limit.
inline constexpr std::string_view dontCheck = "Don't check";

// The presets with the current value among them, once each, ascending: a value from a rules file that
// is no preset stands in its numeric place.
std::vector<std::int64_t> choices(std::span<const std::int64_t> presets, std::optional<std::int64_t> current);

// Apps are quit or relaunched; processes and sessions are terminated or lowered.
std::span<const RuleAction> actions(TargetKind kind);
bool offers(TargetKind kind, RuleAction action);

// "An app", "A command", "AI agent sessions".
std::string_view kindTitle(TargetKind kind);

// "1 hour and 30 minutes", "1 day".
std::string unusedTitle(std::int64_t minutes, const Locale& locale = userLocale());
// "512 MB", "1 GB"; a limit no rule can hold reads as the nearest one it can.
std::string memoryTitle(std::int64_t megabytes, const Locale& locale = userLocale());

// The default agent programs, as the agent field's placeholder shows them.
std::string agentPlaceholder();

} // namespace pelmora::RuleChoices
