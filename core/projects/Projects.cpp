#include "core/projects/Projects.h"

#include "core/model/ProcessTree.h"
#include "core/rules/Rule.h"
#include "core/rules/RuleEngine.h"
#include "core/text/Text.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace pelmora::Projects {

namespace {

// Walks from a process up through its parents among the rows. Parent links may loop, so a walk stops
// at the first pid it has seen; it also stops at the kernel and init, and where a parent has no row.
class Ancestry {
public:
    explicit Ancestry(const std::vector<ProcRow>& rows) : m_tree(rows) {}

    // Whether the test holds for the process or one of its ancestors.
    template <class Test>
    bool any(const ProcSample& start, Test test) {
        m_visited.clear();
        for (const auto* current = &start; current->pid >= 2 && m_visited.insert(current->pid).second;) {
            if (test(*current))
                return true;
            const auto* parent = m_tree.row(current->ppid);
            if (!parent)
                return false;
            current = &parent->sample;
        }
        return false;
    }

private:
    ProcessTree m_tree;
    std::unordered_set<std::int32_t> m_visited;
};

bool isAgent(const ProcSample& sample) {
    const auto& agents = Rule::defaultAgentNames();
    return std::ranges::any_of(RuleEngine::agentIdentities(sample), [&](const std::string& identity) {
        return std::ranges::find(agents, identity) != agents.end();
    });
}

struct Project {
    std::vector<ProcRow> rows;
    std::int64_t leftAlone = 0;
};

std::uint64_t footprint(const ProjectGroup& group) {
    std::uint64_t total = 0;
    for (const auto& row : group.rows)
        total += row.sample.footprint;
    return total;
}

} // namespace

const std::set<std::string>& shells() {
    static const std::set<std::string> names{"zsh", "bash", "fish", "sh", "nu", "tmux", "screen", "login"};
    return names;
}

const std::set<std::string>& editors() {
    static const std::set<std::string> names{"vim", "nvim", "emacs", "hx", "helix", "nano", "micro", "kak"};
    return names;
}

std::vector<ProjectGroup> groups(const World& world, const std::set<std::int32_t>& launchd) {
    // Other users' and system processes stay in the walks: an editor may run a server through sudo.
    Ancestry ancestry(world.rows);
    auto isEditor = [](const ProcSample& sample) {
        return editors().contains(text::lowercased(sample.name));
    };
    auto isService = [&](const ProcSample& sample) { return launchd.contains(sample.pid); };

    std::map<std::string, Project> projects;
    for (const auto& row : world.rows) {
        const auto& sample = row.sample;
        if (!row.project || !world.mayActOn(sample) ||
            shells().contains(text::lowercased(sample.name)) || ancestry.any(sample, isEditor))
            continue;
        auto& project = projects[*row.project];
        if (row.claudeSession || isAgent(sample) || ancestry.any(sample, isService))
            ++project.leftAlone;
        else
            project.rows.push_back(row);
    }

    std::vector<ProjectGroup> result;
    for (auto& [root, project] : projects) {
        if (project.rows.empty())
            continue;
        ProjectGroup group;
        group.root = root;
        group.rows = std::move(project.rows);
        std::ranges::stable_sort(group.rows, {}, [](const ProcRow& row) { return row.sample.pid; });
        group.leftAlone = project.leftAlone;
        result.push_back(std::move(group));
    }
    std::ranges::stable_sort(result, std::greater<>(), footprint);
    return result;
}

std::vector<ProcRow> roots(const std::vector<ProcRow>& rows, const World& world) {
    std::unordered_set<std::int32_t> pids;
    for (const auto& row : rows)
        pids.insert(row.sample.pid);
    Ancestry ancestry(world.rows);
    auto parentIsGiven = [&](const ProcSample& sample) { return pids.contains(sample.ppid); };
    std::vector<ProcRow> result;
    for (const auto& row : rows)
        if (!ancestry.any(row.sample, parentIsGiven))
            result.push_back(row);
    return result;
}

} // namespace pelmora::Projects
