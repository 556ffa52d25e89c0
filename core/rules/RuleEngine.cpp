#include "core/rules/RuleEngine.h"

#include "core/model/Boot.h"
#include "core/model/ProcessTree.h"
#include "core/text/Text.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace pelmora::RuleEngine {

namespace {

// A start time in seconds since 1970 as the shortest decimal that reads back as the same double, with
// at least one fraction digit ("1700000000.0").
std::string startTimeText(Date startTime) {
    char buffer[512];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, startTime.unixSeconds(), std::chars_format::fixed);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (text.find_first_not_of("-0123456789") == std::string::npos)
        text += ".0";
    return text;
}

// The key of one incarnation of a process as earlier versions made it, from its start time.
std::string processKey(std::string_view prefix, std::int32_t pid, Date start) {
    return std::string(prefix) + std::to_string(pid) + ":" + startTimeText(start);
}

// The key of one incarnation of a process: a reused pid never repeats it, and a later run of the same
// boot makes it again whatever the wall clock did meanwhile ("pid:4242:3f2a9c1e5b7d4e08:55000", boot
// and start in clock ticks). Where the boot is not known, from the start time.
std::string processKey(std::string_view prefix, std::int32_t pid, std::uint64_t boot,
                       std::uint64_t startTicks, Date start) {
    if (boot == 0)
        return processKey(prefix, pid, start);
    return std::string(prefix) + std::to_string(pid) + ":" + bootText(boot) + ":" +
           std::to_string(startTicks);
}

std::string processKey(std::string_view prefix, const ProcSample& s) {
    return processKey(prefix, s.pid, s.boot, s.startTicks, s.startTime);
}

Decision makeDecision(const Rule& rule, std::string key, std::string title,
                      const std::vector<const ProcRow*>& rows) {
    Decision decision;
    decision.rule = rule;
    decision.subjectKey = std::move(key);
    decision.title = std::move(title);
    decision.pids.reserve(rows.size());
    for (const auto* row : rows) {
        decision.pids.push_back(row->sample.pid);
        decision.memory += row->sample.footprint;
        decision.compressed += row->sample.compressed;
        if (decision.pids.size() == 1 || row->unusedSince > decision.unusedSince)
            decision.unusedSince = row->unusedSince;
    }
    return decision;
}

// The patterns that match something, lower-cased: an empty one would match every process.
std::vector<std::string> wantedPatterns(const std::vector<std::string>& patterns) {
    std::vector<std::string> wanted;
    for (const auto& pattern : patterns)
        if (!pattern.empty())
            wanted.push_back(text::lowercased(pattern));
    return wanted;
}

bool containsAny(const std::string& lowercasedLine, const std::vector<std::string>& wanted) {
    return std::any_of(wanted.begin(), wanted.end(), [&](const std::string& pattern) {
        return lowercasedLine.find(pattern) != std::string::npos;
    });
}

std::string wantedName(const std::string& name) {
    return text::lowercased(text::trimmingBlanks(name));
}

// What the agent targets of all rules share within one evaluation: built once, on first need.
struct AgentIndex {
    explicit AgentIndex(const World& world) : tree(world.rows) {
        for (const auto& worker : world.claudeWorkers)
            workersByHost.emplace(worker.hostPID, &worker);
        for (const auto& [host, worker] : workersByHost)
            if (const auto* row = tree.row(host))
                hostParents.insert(row->sample.ppid);
        for (const auto& row : world.rows) {
            // A session host counts even inside an app; nothing else inside an app is an agent.
            if (row.appBundlePath && !workersByHost.contains(row.sample.pid))
                continue;
            for (auto& identity : agentIdentities(row.sample))
                rowsByIdentity[identity].push_back(&row);
        }
    }

    const ClaudeWorker* worker(std::int32_t host) const {
        auto it = workersByHost.find(host);
        return it == workersByHost.end() ? nullptr : it->second;
    }

    ProcessTree tree;
    std::unordered_map<std::int32_t, const ClaudeWorker*> workersByHost;
    // A session host's parent (often the shell or agent it was started from) never belongs to a session.
    std::unordered_set<std::int32_t> hostParents;
    std::unordered_map<std::string, std::vector<const ProcRow*>> rowsByIdentity;
};

class Evaluation {
public:
    explicit Evaluation(const World& world) : m_world(world) {}

    std::vector<Decision> candidates(const Rule& rule) {
        const auto& target = rule.target;
        if (const auto* agent = target.as<RuleTarget::AgentSession>())
            return agentSessions(rule, agent->names, agent->onlyWithoutPrompt);
        if (target.as<RuleTarget::EmptyClaudeSession>())
            return agentSessions(rule, {"claude"}, true);
        if (const auto* command = target.as<RuleTarget::Command>())
            return commands(rule, command->patterns);
        return app(rule, *target.as<RuleTarget::App>());
    }

private:
    const AgentIndex& agents() {
        if (!m_agents)
            m_agents.emplace(m_world);
        return *m_agents;
    }

    // The rows every command rule may act on, with their lower-cased command lines: those the
    // protection lets through, not of the app in front (of no app while that is unknown). Built once,
    // however many rules read them.
    struct CommandRow {
        const ProcRow* row;
        std::string line;
    };
    const std::vector<CommandRow>& commandRows() {
        if (!m_commandRows) {
            m_commandRows.emplace();
            for (const auto& row : m_world.rows) {
                if (!m_world.mayActOn(row.sample))
                    continue;
                if (row.bundleID && (!m_world.frontmostKnown || row.bundleID == m_world.frontmostBundleID))
                    continue;
                m_commandRows->push_back({&row, text::lowercased(row.sample.commandLine())});
            }
        }
        return *m_commandRows;
    }

    std::vector<Decision> app(const Rule& rule, const RuleTarget::App& target) const;
    std::vector<Decision> commands(const Rule& rule, const std::vector<std::string>& patterns);
    std::vector<Decision> agentSessions(const Rule& rule, const std::vector<std::string>& names,
                                        bool onlyWithoutPrompt);

    const World& m_world;
    std::optional<std::vector<CommandRow>> m_commandRows;
    std::optional<AgentIndex> m_agents;
};

std::vector<Decision> Evaluation::app(const Rule& rule, const RuleTarget::App& target) const {
    // The app in front is in use, whatever the rule says.
    if (m_world.frontmostBundleID == target.bundleID)
        return {};
    std::vector<const ProcRow*> rows;
    for (const auto& row : m_world.rows)
        if (row.bundleID == target.bundleID && m_world.mayActOn(row.sample))
            rows.push_back(&row);
    if (rows.empty())
        return {};
    return {makeDecision(rule, "app:" + target.bundleID, target.name, rows)};
}

std::vector<Decision> Evaluation::commands(const Rule& rule, const std::vector<std::string>& patterns) {
    auto wanted = wantedPatterns(patterns);
    if (wanted.empty())
        return {};
    std::vector<Decision> matches;
    for (const auto& [row, line] : commandRows())
        if (containsAny(line, wanted))
            matches.push_back(makeDecision(rule, processKey("pid:", row->sample), row->sample.name, {row}));
    return matches;
}

std::vector<Decision> Evaluation::agentSessions(const Rule& rule, const std::vector<std::string>& names,
                                                bool onlyWithoutPrompt) {
    const auto& index = agents();

    // Each agent process's label is the first wanted name among its identities.
    std::unordered_map<std::int32_t, std::string> labels;
    for (const auto& name : names) {
        auto wanted = wantedName(name);
        if (wanted.empty())
            continue;
        auto found = index.rowsByIdentity.find(wanted);
        if (found == index.rowsByIdentity.end())
            continue;
        for (const auto* row : found->second)
            labels.emplace(row->sample.pid, wanted);
    }

    auto insideAnotherAgent = [&](std::int32_t pid) {
        const auto* row = index.tree.row(pid);
        if (!row)
            return false;
        std::unordered_set<std::int32_t> visited{pid};
        for (auto current = row->sample.ppid; current > 1;) {
            if (!visited.insert(current).second)
                return false; // the parent links loop
            if (labels.contains(current))
                return true;
            const auto* parent = index.tree.row(current);
            if (!parent)
                return false;
            current = parent->sample.ppid;
        }
        return false;
    };

    std::vector<std::int32_t> roots;
    for (const auto& [pid, label] : labels) {
        const auto* worker = index.worker(pid);
        bool root = worker || (!index.hostParents.contains(pid) && !insideAnotherAgent(pid));
        if (root && onlyWithoutPrompt)
            root = worker && !worker->hasPrompt;
        if (root)
            roots.push_back(pid);
    }
    std::sort(roots.begin(), roots.end());
    std::unordered_set<std::int32_t> stop(roots.begin(), roots.end());
    stop.insert(index.hostParents.begin(), index.hostParents.end());

    std::vector<Decision> sessions;
    for (auto pid : roots) {
        // A session whose root the desktop stands on is the desktop's, and so is everything in it.
        const auto* row = index.tree.row(pid);
        if (!m_world.mayActOn(row->sample))
            continue;
        auto members = index.tree.subtree(pid, stop);
        std::erase_if(members, [&](const ProcRow* member) { return !m_world.mayActOn(member->sample); });
        if (const auto* worker = index.worker(pid)) {
            sessions.push_back(makeDecision(rule, "claude:" + worker->shortID,
                                            "Claude session " + worker->name.value_or(worker->shortID),
                                            members));
        } else {
            auto title = labels.at(pid);
            if (row->sample.cwd)
                title += " in " + std::string(text::lastPathComponent(*row->sample.cwd));
            sessions.push_back(
                makeDecision(rule, processKey("agent:", row->sample), std::move(title), members));
        }
    }
    return sessions;
}

} // namespace

std::string cooldownKey(const Rule& rule, std::string_view subject) {
    return rule.id.string() + "|" + std::string(subject);
}

namespace {

constexpr std::string_view incarnationKinds[] = {"pid:", "agent:"};

std::string_view kindOf(std::string_view subject) {
    for (std::string_view kind : incarnationKinds)
        if (subject.starts_with(kind))
            return kind;
    return {};
}

} // namespace

RunningProcesses::RunningProcesses(const std::vector<ProcRow>& rows) {
    m_byPid.reserve(rows.size());
    for (const auto& row : rows)
        m_byPid.push_back({row.sample.pid, row.sample.boot, row.sample.startTicks, row.sample.startTime});
    std::sort(m_byPid.begin(), m_byPid.end(),
              [](const Running& a, const Running& b) { return a.pid < b.pid; });
}

std::optional<std::int32_t> RunningProcesses::pidOf(std::string_view subject) {
    std::string_view kind = kindOf(subject);
    std::int32_t pid = 0;
    if (kind.empty() ||
        std::from_chars(subject.data() + kind.size(), subject.data() + subject.size(), pid).ec != std::errc())
        return std::nullopt;
    return pid;
}

bool RunningProcesses::ended(std::string_view subject) const {
    auto pid = pidOf(subject);
    if (!pid)
        return false;
    auto found = std::lower_bound(m_byPid.begin(), m_byPid.end(), *pid,
                                  [](const Running& running, std::int32_t p) { return running.pid < p; });
    if (found == m_byPid.end() || found->pid != *pid)
        return true;
    // Keys logged by earlier versions name the process by its start time.
    std::string_view kind = kindOf(subject);
    return processKey(kind, *pid, found->boot, found->startTicks, found->startTime) != subject &&
           processKey(kind, *pid, found->startTime) != subject;
}

void forgetCooledDown(std::unordered_map<std::string, Date>& lastFired, Date now,
                      const std::vector<ProcRow>& running) {
    constexpr double longest = std::max(cooldown, dryRunCooldown);
    // Sorted once a firing names an incarnation.
    std::optional<RunningProcesses> processes;
    std::erase_if(lastFired, [&](const auto& firing) {
        if (now - firing.second >= longest)
            return true;
        std::string_view subject = std::string_view(firing.first).substr(firing.first.find('|') + 1);
        if (!RunningProcesses::pidOf(subject))
            return false;
        if (!processes)
            processes.emplace(running);
        return processes->ended(subject);
    });
}

std::vector<Decision> candidates(const Rule& rule, const World& world) {
    return Evaluation(world).candidates(rule);
}

std::vector<Decision> decisions(const std::vector<Rule>& rules, const World& world, Date now,
                                const std::unordered_map<std::string, Date>& lastFired) {
    Evaluation evaluation(world);
    std::vector<Decision> kept;
    for (const auto& rule : rules) {
        if (!rule.enabled || !rule.hasCondition() ||
            (rule.onlyWhenTight.value_or(false) && !world.memoryTight))
            continue;
        // Its app may be the one in use.
        if (!world.frontmostKnown && rule.target.as<RuleTarget::App>())
            continue;
        // A limit outside this range cannot be a byte count; such a rule never acts.
        if (rule.memoryMB && (*rule.memoryMB < 0 || *rule.memoryMB > Rule::maxMemoryMB))
            continue;
        for (auto& candidate : evaluation.candidates(rule)) {
            if (rule.unusedMinutes &&
                now - candidate.unusedSince < static_cast<double>(*rule.unusedMinutes) * 60)
                continue;
            if (rule.memoryMB && candidate.memory < static_cast<std::uint64_t>(*rule.memoryMB) * 1'048'576)
                continue;
            auto fired = lastFired.find(cooldownKey(rule, candidate.subjectKey));
            if (fired != lastFired.end() && now - fired->second < (rule.dryRun ? dryRunCooldown : cooldown))
                continue;
            kept.push_back(std::move(candidate));
        }
    }
    return kept;
}

std::vector<const ProcRow*> sessionMatches(const Rule& rule, const World& world) {
    std::vector<std::string> names;
    if (const auto* agent = rule.target.as<RuleTarget::AgentSession>())
        for (const auto& name : agent->names)
            names.push_back(wantedName(name));
    else if (rule.target.as<RuleTarget::EmptyClaudeSession>())
        names.push_back("claude");
    const auto* command = rule.target.as<RuleTarget::Command>();
    auto patterns = command ? wantedPatterns(command->patterns) : std::vector<std::string>{};

    std::vector<const ProcRow*> out;
    for (const auto& row : world.rows) {
        auto shield = world.protection.shield(row.sample);
        if (shield != Shield::session && shield != Shield::self)
            continue;
        bool matches =
            command ? containsAny(text::lowercased(row.sample.commandLine()), patterns)
                    : std::ranges::any_of(agentIdentities(row.sample), [&](const std::string& identity) {
                          return std::find(names.begin(), names.end(), identity) != names.end();
                      });
        if (matches)
            out.push_back(&row);
    }
    return out;
}

std::set<std::string> agentIdentities(const ProcSample& sample) {
    std::set<std::string> identities;
    auto name = text::lowercased(sample.name);
    // Claude Code names each executable after its version, so the process name alone says nothing.
    if (sample.path.find("/claude/versions/") != std::string::npos)
        identities.insert("claude");
    if (!sample.args.empty())
        identities.insert(text::lowercased(text::lastPathComponent(sample.args.front())));
    // An agent written as a script is known by the script an interpreter runs.
    if (name == "node" || name == "bun" || name == "deno" || name.starts_with("python")) {
        auto script = std::find_if(sample.args.begin() + (sample.args.empty() ? 0 : 1), sample.args.end(),
                                   [](const std::string& arg) { return !arg.starts_with('-'); });
        if (script != sample.args.end())
            identities.insert(
                text::lowercased(text::deletingPathExtension(text::lastPathComponent(*script))));
    }
    identities.insert(std::move(name));
    return identities;
}

} // namespace pelmora::RuleEngine
