#pragma once

#include "core/rules/Rule.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelmora {

// One thing the user could stop to get memory back, and why.
struct Suggestion {
    // In the order the finder looks for them; a process belongs to the first finding that names it.
    enum class Kind { simulator, leftRunning, growing, duplicate, busy, idle };

    // A kind prefix, "|" and a key without pids: the same finding keeps its id from tick to tick.
    std::string id;
    Kind kind = Kind::simulator;
    std::string title;
    // Only for findings about an app's processes.
    std::optional<std::string> bundlePath;
    // What the action acts on, ascending.
    std::vector<std::int32_t> pids;
    // Footprints of those pids together.
    std::uint64_t memory = 0;
    std::string evidence;
    RuleAction action = RuleAction::terminate;
    // A rule that would handle such cases from now on, in Log Only.
    std::optional<Rule> rule;
    // Percent of one core, for busy findings.
    std::optional<double> cpu;

    bool operator==(const Suggestion&) const = default;
};

} // namespace pelmora
