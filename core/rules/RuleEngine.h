#pragma once

#include "core/rules/Decision.h"
#include "core/rules/Rule.h"
#include "core/rules/World.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Chooses which rule acts on which subject now. Pure: it reads no file and acts on nothing.
namespace pelmora::RuleEngine {

// The least time in seconds between two firings of one rule on one subject, and the same in Log Only.
inline constexpr double cooldown = 600;
inline constexpr double dryRunCooldown = 3600;

// The key under which the caller records a firing: the rule's id in upper case, "|", the subject key.
std::string cooldownKey(const Rule& rule, std::string_view subject);

// The processes of a sample by pid and start time, to tell which subjects have ended: the key of a
// process or of an agent session names one incarnation, which never comes back.
class RunningProcesses {
public:
    explicit RunningProcesses(const std::vector<ProcRow>& rows);
    // The pid that the key of a process or of an agent session names; none for other subjects.
    static std::optional<std::int32_t> pidOf(std::string_view subject);
    // Whether the key names a process that is not among the rows; other subjects never end here.
    bool ended(std::string_view subject) const;

private:
    struct Running {
        std::int32_t pid = 0;
        std::uint64_t boot = 0;
        std::uint64_t startTicks = 0;
        Date startTime;
    };
    std::vector<Running> m_byPid;
};

// Forgets the firings that hold back no rule any more: those older than the longest cooldown, and those
// on a process or agent session whose process is not among `running` (its key names that one
// incarnation, which never comes back). The firings kept are at most those of the last dryRunCooldown,
// and those on processes only while they run.
void forgetCooledDown(std::unordered_map<std::string, Date>& lastFired, Date now,
                      const std::vector<ProcRow>& running);

// The candidates of each enabled rule with a condition (and tight memory, when it asks for it) that
// meet its conditions and are out of cooldown by `lastFired`, grouped by rule in rule order. Limits are
// inclusive: a subject exactly at a limit, or exactly a cooldown after its last firing, is kept. None of
// an app rule while the world does not know the app in front.
std::vector<Decision> decisions(const std::vector<Rule>& rules, const World& world, Date now,
                                const std::unordered_map<std::string, Date>& lastFired);

// Every subject the rule's target matches, before conditions and cooldowns, enabled or not: an app's
// processes as one subject (none while the app is in front); each matching process of a command rule,
// in row order; each agent session, in the order of its first process's pid. Only processes the
// world's protection lets through.
std::vector<Decision> candidates(const Rule& rule, const World& world);

// The processes of the desktop session itself (and this program) that the rule's patterns or agent names
// match: the rule passes over them, which its author may not expect. None for app rules.
std::vector<const ProcRow*> sessionMatches(const Rule& rule, const World& world);

// Every name under which the process may be known as an agent, all lower-case: its name, "claude" for
// Claude Code's versioned executables, its argv[0]'s file name, and the script an interpreter runs.
std::set<std::string> agentIdentities(const ProcSample& sample);

} // namespace pelmora::RuleEngine
