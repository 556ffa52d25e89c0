#pragma once

#include "core/rules/Decision.h"
#include "core/rules/Rule.h"
#include "core/rules/World.h"

#include <set>
#include <string>
#include <vector>

// Chooses which rule acts on which subject now. Pure: it reads no file and acts on nothing.
namespace pelmora::RuleEngine {

// Every subject the rule's target matches, before conditions and cooldowns, enabled or not.
std::vector<Decision> candidates(const Rule& rule, const World& world);

// Every name under which the process may be known as an agent, all lower-case: its name, "claude" for
// Claude Code's versioned executables, its argv[0]'s file name, and the script an interpreter runs.
std::set<std::string> agentIdentities(const ProcSample& sample);

} // namespace pelmora::RuleEngine
