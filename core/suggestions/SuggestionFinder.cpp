// Advisor::suggestions: the findings drawn from one world and the advisor's tracks.

#include "core/model/ProcessTree.h"
#include "core/rules/RuleEngine.h"
#include "core/suggestions/Advisor.h"
#include "core/suggestions/Cores.h"
#include "core/suggestions/Simulators.h"
#include "core/text/LocaleFormat.h"
#include "core/text/Text.h"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_set>

namespace pelmora {

namespace {

using Rows = std::vector<const ProcRow*>;
using Kind = Suggestion::Kind;

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr double simulatorIdle = 3600;
constexpr double leftRunningIdle = 3600;
constexpr double busyAppIdle = 900;
constexpr std::uint64_t leastIdleCompressed = 256 * MiB;
constexpr double compressedIdle = 1800;
constexpr double largeIdle = 7200;
constexpr std::uint64_t largeShareOfMachine = 64;
constexpr std::int64_t memoryStepMB = 512;
// Fewer dates hold fewer than the three intervals a busy streak needs.
constexpr std::size_t leastBusyDates = 4;

constexpr std::string_view memorySaverNote =
    " Chrome's Memory Saver (Settings > Performance) discards inactive tabs without a restart.";
// Chrome's bundle identifier, and on Linux the desktop file id of its package.
constexpr std::array<std::string_view, 2> chromeIDs{"com.google.Chrome", "google-chrome"};

std::string processKey(const ProcRow& row) {
    return row.project.value_or("") + "|" + row.sample.ruleMatch();
}

std::string processTitle(const ProcRow& row) {
    auto title = row.sample.ruleMatch();
    if (row.project)
        title.append(" in ").append(text::lastPathComponent(*row.project));
    return title;
}

std::string fileName(const std::string& bundlePath) {
    return std::string(text::deletingPathExtension(text::lastPathComponent(bundlePath)));
}

std::string durationText(double seconds, const Locale& locale) {
    return LocaleFormat::duration(std::max(seconds, 60.0), locale);
}

std::string portsText(const std::set<int>& ports, const Locale& locale) {
    std::vector<std::string> items;
    for (int port : ports)
        items.push_back(std::to_string(port));
    return (ports.size() == 1 ? "port " : "ports ") + LocaleFormat::list(items, locale);
}

Date lastUse(const Rows& rows) {
    Date latest = rows.front()->unusedSince;
    for (const auto* row : rows)
        latest = std::max(latest, row->unusedSince);
    return latest;
}

// A rule in Log Only that would handle cases like this row's from now on; `appName` names its app.
Rule proposed(std::string name, const ProcRow& row, const std::string& appName,
              std::optional<std::int64_t> unusedMinutes, std::optional<std::int64_t> memoryMB) {
    Rule rule;
    rule.id = Uuid::random();
    rule.name = std::move(name);
    rule.enabled = true;
    rule.dryRun = true;
    if (row.bundleID && row.appBundlePath)
        rule.target = RuleTarget::app(*row.bundleID, appName);
    else
        rule.target = RuleTarget::command({row.sample.ruleMatch()});
    rule.unusedMinutes = unusedMinutes;
    rule.memoryMB = memoryMB;
    rule.action = row.bundleID ? RuleAction::relaunch : RuleAction::terminate;
    return rule;
}

Suggestion about(Kind kind, std::string id, const Rows& rows) {
    Suggestion suggestion;
    suggestion.kind = kind;
    suggestion.id = std::move(id);
    std::vector<std::pair<std::int32_t, Date>> processes;
    for (const auto* row : rows) {
        processes.emplace_back(row->sample.pid, row->sample.startTime);
        suggestion.memory += row->sample.footprint;
    }
    std::sort(processes.begin(), processes.end());
    for (const auto& [pid, start] : processes) {
        suggestion.pids.push_back(pid);
        suggestion.starts.push_back(start);
    }
    return suggestion;
}

bool isAgent(const ProcSample& sample) {
    const auto& names = Rule::defaultAgentNames();
    for (const auto& identity : RuleEngine::agentIdentities(sample))
        if (std::find(names.begin(), names.end(), identity) != names.end())
            return true;
    return false;
}

// The working state of one call: what was found so far, which pids it claims, which ports were read.
class Finder {
public:
    Finder(const Advisor& advisor, const World& world, const SystemMemory& memory, Date now,
           const Advisor::PortsLookup& ports, const Locale& locale, const std::set<std::int32_t>& launchd,
           const Advisor::SimulatorNameLookup& simulatorName)
        : m_advisor(advisor), m_world(world), m_memory(memory), m_now(now), m_ports(ports), m_locale(locale),
          m_launchd(launchd), m_simulatorName(simulatorName) {
        for (const auto& row : world.rows)
            if (isCandidate(row)) {
                m_candidates.push_back(&row);
                if (!row.appBundlePath)
                    m_commands.push_back(&row);
            }
    }

    std::vector<Suggestion> run() {
        simulators();
        leftRunning();
        growing();
        duplicates();
        busy();
        idle();
        for (auto& suggestion : m_result)
            if (suggestion.kind == Kind::growing || suggestion.kind == Kind::idle)
                for (auto id : chromeIDs)
                    if (suggestion.id.ends_with("|" + std::string(id)))
                        suggestion.evidence += memorySaverNote;
        std::stable_sort(m_result.begin(), m_result.end(),
                         [](const Suggestion& a, const Suggestion& b) { return a.memory > b.memory; });
        return std::move(m_result);
    }

private:
    bool isCandidate(const ProcRow& row) const {
        if (!m_world.mayActOn(row.sample) || row.claudeSession)
            return false;
        if (row.bundleID && m_world.frontmostBundleID == row.bundleID)
            return false;
        return row.bundleID || row.appBundlePath || !isAgent(row.sample);
    }

    bool claimed(std::int32_t pid) const { return m_claimed.contains(pid); }

    std::string appName(const std::string& bundlePath) const {
        std::string name = m_advisor.appName ? m_advisor.appName(bundlePath) : std::string();
        return name.empty() ? fileName(bundlePath) : name;
    }

    std::string subjectTitle(const ProcRow& row) const {
        return row.appBundlePath ? appName(*row.appBundlePath) : processTitle(row);
    }

    // The name the proposed rule gives the row's app; empty for a command.
    std::string ruleAppName(const ProcRow& row) const {
        return row.appBundlePath ? appName(*row.appBundlePath) : std::string();
    }

    // The first finding that names a process keeps it; a later one with the same id or any claimed
    // pid is dropped whole. Asked before a finding is worded, which costs more than finding it.
    bool admits(const Suggestion& suggestion) const {
        return !m_ids.contains(suggestion.id) && std::none_of(suggestion.pids.begin(), suggestion.pids.end(),
                                                              [&](std::int32_t pid) { return claimed(pid); });
    }

    void add(Suggestion suggestion, const std::vector<std::int32_t>& furtherClaims = {}) {
        if (!admits(suggestion))
            return;
        m_claimed.insert(suggestion.pids.begin(), suggestion.pids.end());
        m_claimed.insert(furtherClaims.begin(), furtherClaims.end());
        m_ids.insert(suggestion.id);
        m_result.push_back(std::move(suggestion));
    }

    const std::vector<int>& portsOf(std::int32_t pid) {
        auto it = m_portCache.find(pid);
        if (it == m_portCache.end())
            it = m_portCache.emplace(pid, m_ports(pid)).first;
        return it->second;
    }

    void insertPorts(std::set<int>& ports, std::int32_t pid) {
        const auto& more = portsOf(pid);
        ports.insert(more.begin(), more.end());
    }

    const ProcessTree& tree() {
        if (!m_tree)
            m_tree.emplace(m_world.rows);
        return *m_tree;
    }

    void simulators() {
        if (m_world.frontmostBundleID == Simulators::bundleID)
            return;
        for (const auto* candidate : m_candidates) {
            if (candidate->sample.name != "launchd_sim")
                continue;
            auto device = Simulators::device(candidate->sample.args);
            if (!device)
                continue;
            auto below = tree().descendants(candidate->sample.pid);
            std::unordered_set<std::int32_t> family(below.begin(), below.end());
            family.insert(candidate->sample.pid);
            Rows members;
            for (const auto& row : m_world.rows)
                if (family.contains(row.sample.pid) && m_world.mayActOn(row.sample))
                    members.push_back(&row);
            double idle = members.empty() ? 0 : m_now - lastUse(members);
            if (idle < simulatorIdle)
                continue;
            auto suggestion = about(Kind::simulator, "simulator|" + *device, members);
            if (!admits(suggestion))
                continue;
            auto name = m_simulatorName(*device);
            suggestion.title = name && !name->empty() ? *name : "Simulator";
            suggestion.evidence = "Its " + std::to_string(members.size()) + " processes have been idle for " +
                                  durationText(idle, m_locale) + ".";
            suggestion.action = RuleAction::terminate;
            add(std::move(suggestion));
        }
    }

    void leftRunning() {
        std::map<std::string, Rows> orphans;
        for (const auto* row : m_commands) {
            const auto& sample = row->sample;
            if (sample.ppid == 1 && !m_launchd.contains(sample.pid) && row->project &&
                m_now - row->unusedSince >= leftRunningIdle && !portsOf(sample.pid).empty())
                orphans[processKey(*row)].push_back(row);
        }
        for (const auto& [key, rows] : orphans) {
            auto suggestion = about(Kind::leftRunning, "left|" + key, rows);
            if (!admits(suggestion))
                continue;
            std::set<int> ports;
            for (const auto* row : rows)
                insertPorts(ports, row->sample.pid);
            auto title = processTitle(*rows.front());
            suggestion.title = title;
            suggestion.evidence = "Its terminal is gone. Listening on " + portsText(ports, m_locale) +
                                  ", unused for " + durationText(m_now - lastUse(rows), m_locale) + ".";
            suggestion.action = RuleAction::terminate;
            suggestion.rule = proposed("Stop " + title + " when its terminal is gone", *rows.front(),
                                       ruleAppName(*rows.front()), 60, std::nullopt);
            add(std::move(suggestion));
        }
    }

    void growing() {
        auto largestFirst = m_candidates;
        std::stable_sort(largestFirst.begin(), largestFirst.end(), [](const ProcRow* a, const ProcRow* b) {
            return a->sample.footprint > b->sample.footprint;
        });
        for (const auto* row : largestFirst) {
            if (claimed(row->sample.pid))
                continue;
            auto track = m_advisor.tracks().find(row->sample.pid);
            if (track == m_advisor.tracks().end() || track->second.start != row->sample.startTime)
                continue;
            const auto& growth = track->second.growth;
            if (!growth)
                continue;
            // An app is judged by one of its processes and suggested with all of them.
            Rows group{row};
            if (row->bundleID) {
                group.clear();
                for (const auto* other : m_candidates)
                    if (other->bundleID == row->bundleID)
                        group.push_back(other);
            }
            auto suggestion =
                about(Kind::growing, "growing|" + (row->bundleID ? *row->bundleID : processKey(*row)), group);
            if (!admits(suggestion))
                continue;
            auto title = subjectTitle(*row);
            suggestion.title = title;
            suggestion.bundlePath = row->appBundlePath;
            suggestion.evidence = "Grew by " + LocaleFormat::bytes(growth->rise, m_locale) + " in " +
                                  durationText(growth->span, m_locale) + ", about " +
                                  LocaleFormat::bytes(static_cast<std::uint64_t>(growth->slope), m_locale) +
                                  " an hour.";
            suggestion.action = row->bundleID ? RuleAction::relaunch : RuleAction::terminate;
            // The next step of 512 MiB above what the group holds now.
            auto megabytes = static_cast<std::int64_t>(suggestion.memory / MiB);
            suggestion.rule = proposed((row->bundleID ? "Restart " : "Stop ") + title + " when it grows",
                                       *row, ruleAppName(*row), std::nullopt,
                                       megabytes / memoryStepMB * memoryStepMB + memoryStepMB);
            add(std::move(suggestion));
        }
    }

    // The outermost member of the group above each member, or the member itself. Workers forked by a
    // server carry its arguments and inherit its listening socket: they are part of it, not copies.
    std::unordered_map<std::int32_t, std::int32_t> serversOf(const Rows& members) {
        std::unordered_set<std::int32_t> pids;
        for (const auto* member : members)
            pids.insert(member->sample.pid);
        std::unordered_map<std::int32_t, std::int32_t> servers;
        for (const auto* member : members) {
            auto server = member->sample.pid;
            std::unordered_set<std::int32_t> seen{server};
            for (const auto* up = tree().row(member->sample.ppid); up && seen.insert(up->sample.pid).second;
                 up = tree().row(up->sample.ppid))
                if (pids.contains(up->sample.pid))
                    server = up->sample.pid;
            servers.emplace(member->sample.pid, server);
        }
        return servers;
    }

    void duplicates() {
        // Claimed rows stay in the groups so that the workers of a claimed server are not taken for copies.
        std::map<std::string, Rows> groups;
        for (const auto* row : m_commands) {
            if (!row->project)
                continue;
            std::string key = *row->project + "|";
            for (std::size_t i = 0; i < row->sample.args.size(); ++i) {
                if (i > 0)
                    key.push_back('\0');
                key.append(row->sample.args[i]);
            }
            groups[key].push_back(row);
        }
        for (const auto& [key, members] : groups) {
            auto unclaimed = std::count_if(members.begin(), members.end(),
                                           [&](const ProcRow* row) { return !claimed(row->sample.pid); });
            if (unclaimed < 2)
                continue;
            auto servers = serversOf(members);
            Rows copies;
            std::unordered_set<std::int32_t> copyPids;
            for (const auto* row : members) {
                auto pid = row->sample.pid;
                if (!claimed(pid) && servers.at(pid) == pid && !portsOf(pid).empty()) {
                    copies.push_back(row);
                    copyPids.insert(pid);
                }
            }
            if (copies.size() < 2 || copyPids.size() < 2)
                continue;
            const auto* newest = copies.front();
            for (const auto* copy : copies)
                if (copy->sample.startTime > newest->sample.startTime)
                    newest = copy;

            std::set<int> ports;
            for (const auto* copy : copies)
                insertPorts(ports, copy->sample.pid);
            Rows toStop;
            std::vector<std::int32_t> staying;
            for (const auto* row : members) {
                if (claimed(row->sample.pid))
                    continue;
                auto server = servers.at(row->sample.pid);
                if (server == newest->sample.pid)
                    staying.push_back(row->sample.pid);
                else if (copyPids.contains(server))
                    toStop.push_back(row);
            }
            auto suggestion = about(Kind::duplicate, "duplicate|" + processKey(*newest), toStop);
            suggestion.title = processTitle(*newest);
            suggestion.evidence = std::to_string(copies.size()) + " copies are running, on " +
                                  portsText(ports, m_locale) + ". The newest one stays.";
            suggestion.action = RuleAction::terminate;
            add(std::move(suggestion), staying);
        }
    }

    void busy() {
        if (m_advisor.cpuDates().size() < leastBusyDates)
            return;
        std::map<std::string, Rows> groups;
        for (const auto* row : m_candidates)
            if (!claimed(row->sample.pid))
                groups[row->bundleID ? "app|" + *row->bundleID : "pid|" + std::to_string(row->sample.pid)]
                    .push_back(row);
        for (const auto& [key, rows] : groups) {
            const auto& first = *rows.front();
            bool app = first.bundleID.has_value();
            if (app && m_now - lastUse(rows) < busyAppIdle)
                continue;
            std::vector<std::span<const Advisor::CPUPoint>> points;
            for (const auto* row : rows) {
                auto track = m_advisor.cpuTracks().find(row->sample.pid);
                if (track != m_advisor.cpuTracks().end() && track->second.start == row->sample.startTime)
                    points.emplace_back(track->second.points);
            }
            auto found = Advisor::busy(points, m_advisor.cpuDates());
            if (!found)
                continue;
            auto suggestion = about(Kind::busy, "busy|" + (app ? *first.bundleID : processKey(first)), rows);
            if (!admits(suggestion))
                continue;
            suggestion.title = subjectTitle(first);
            suggestion.bundlePath = first.appBundlePath;
            auto kind = m_advisor.hybrid ? std::optional<std::string>("performance") : std::nullopt;
            suggestion.evidence = "Used about " + cores(found->percent, kind, m_locale) + " for the last " +
                                  durationText(found->span, m_locale);
            if (app)
                suggestion.evidence += " while in the background.";
            else if (first.sample.ppid == 1 && first.project)
                suggestion.evidence += ". Its terminal is gone.";
            else
                suggestion.evidence += ".";
            suggestion.action = app ? RuleAction::relaunch : RuleAction::terminate;
            suggestion.cpu = found->percent;
            add(std::move(suggestion));
        }
    }

    void idle() {
        std::map<std::string, Rows> groups;
        for (const auto* row : m_candidates)
            groups[row->bundleID ? "app|" + *row->bundleID : processKey(*row)].push_back(row);
        bool swapping = m_memory.swapUsed > 0 || m_memory.pressure != Pressure::normal;
        for (const auto& [key, rows] : groups) {
            std::uint64_t memory = 0;
            std::uint64_t compressed = 0;
            for (const auto* row : rows) {
                memory += row->sample.footprint;
                compressed += row->sample.compressed;
            }
            double idle = m_now - lastUse(rows);
            // memory <= 2 * compressed, without overflowing.
            bool mostlyCompressed = memory <= compressed || memory - compressed <= compressed;
            bool mostlyCompressedIdle =
                compressed >= leastIdleCompressed && swapping && mostlyCompressed && idle >= compressedIdle;
            if (!mostlyCompressedIdle &&
                !(memory >= m_memory.total / largeShareOfMachine && idle >= largeIdle))
                continue;
            auto suggestion = about(Kind::idle, "idle|" + key, rows);
            if (!admits(suggestion))
                continue;
            suggestion.evidence = "Unused for " + durationText(idle, m_locale);
            if (mostlyCompressedIdle)
                suggestion.evidence += ", with " + LocaleFormat::bytes(compressed, m_locale) + " of its " +
                                       LocaleFormat::bytes(memory, m_locale) + " compressed.";
            else
                suggestion.evidence += ", using " + LocaleFormat::bytes(memory, m_locale) + ".";
            std::int64_t unusedMinutes = mostlyCompressedIdle ? 30 : 120;
            const auto& first = *rows.front();
            auto title = subjectTitle(first);
            suggestion.title = title;
            suggestion.bundlePath = first.appBundlePath;
            suggestion.action = first.bundleID ? RuleAction::relaunch : RuleAction::terminate;
            suggestion.rule = proposed((first.bundleID ? "Restart " : "Stop ") + title + " when idle", first,
                                       ruleAppName(first), unusedMinutes, std::nullopt);
            add(std::move(suggestion));
        }
    }

    const Advisor& m_advisor;
    const World& m_world;
    const SystemMemory& m_memory;
    Date m_now;
    const Advisor::PortsLookup& m_ports;
    const Locale& m_locale;
    const std::set<std::int32_t>& m_launchd;
    const Advisor::SimulatorNameLookup& m_simulatorName;

    Rows m_candidates;
    // The candidates without an app.
    Rows m_commands;
    std::vector<Suggestion> m_result;
    std::unordered_set<std::string> m_ids;
    std::unordered_set<std::int32_t> m_claimed;
    std::unordered_map<std::int32_t, std::vector<int>> m_portCache;
    std::optional<ProcessTree> m_tree;
};

} // namespace

std::vector<Suggestion> Advisor::suggestions(const World& world, const SystemMemory& memory, Date now,
                                             const PortsLookup& ports, const Locale& locale,
                                             const std::set<std::int32_t>& launchd,
                                             const SimulatorNameLookup& simulatorName) const {
    return Finder(*this, world, memory, now, ports, locale, launchd, simulatorName).run();
}

} // namespace pelmora
