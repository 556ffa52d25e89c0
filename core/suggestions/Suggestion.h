#pragma once

#include "core/model/ProcessTarget.h"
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
    // The start time of each of pids, in their order: with the pid, the process the finding was about.
    std::vector<Date> starts;
    // Footprints of those pids together.
    std::uint64_t memory = 0;
    std::string evidence;
    RuleAction action = RuleAction::terminate;
    // A rule that would handle such cases from now on, in Log Only.
    std::optional<Rule> rule;
    // Percent of one core, for busy findings.
    std::optional<double> cpu;

    // The processes the finding was about, so that acting on it later never hits a process that took
    // over one of their pids. None when the start times do not match the pids one to one.
    std::vector<ProcessTarget> targets() const {
        std::vector<ProcessTarget> out;
        if (starts.size() != pids.size())
            return out;
        for (std::size_t i = 0; i < pids.size(); ++i)
            out.push_back({pids[i], starts[i]});
        return out;
    }

    bool operator==(const Suggestion&) const = default;
};

} // namespace pelmora
