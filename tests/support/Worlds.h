#pragma once

#include "core/rules/RuleEngine.h"
#include "support/Units.h"

#include <string>
#include <vector>

// Hand-built worlds for the rule engine: every process is the user's unless a test says otherwise.
namespace pelmora::testing {

// The pids of every decision, in their order.
inline std::vector<std::int32_t> pidsOf(const std::vector<Decision>& decisions) {
    std::vector<std::int32_t> pids;
    for (const auto& d : decisions)
        pids.insert(pids.end(), d.pids.begin(), d.pids.end());
    return pids;
}

inline constexpr std::uint32_t myUID = 501;
inline constexpr std::int32_t appPID = 9999;

// A process started at 1,700,000,000 plus its pid (Unix time), holding pid MiB of which pid KiB are
// compressed, unused since its pid in seconds after the 2001 epoch.
inline ProcRow proc(std::int32_t pid, std::int32_t ppid, std::string name,
                    std::vector<std::string> args = {}) {
    ProcRow row;
    row.sample.pid = pid;
    row.sample.ppid = ppid;
    row.sample.uid = myUID;
    row.sample.name = std::move(name);
    row.sample.path = "/home/me/bin/" + row.sample.name;
    row.sample.args = std::move(args);
    row.sample.startTime = Date::fromUnix(1'700'000'000.0 + pid);
    row.sample.footprint = static_cast<std::uint64_t>(pid) * MiB;
    row.sample.compressed = static_cast<std::uint64_t>(pid) * 1024;
    row.unusedSince = Date{static_cast<double>(pid)};
    return row;
}

inline ProcRow withCwd(ProcRow row, std::string cwd) {
    row.sample.cwd = std::move(cwd);
    return row;
}

inline ClaudeWorker claudeWorker(std::string shortID, std::int32_t hostPID, bool hasPrompt = false) {
    ClaudeWorker worker;
    worker.shortID = std::move(shortID);
    worker.hostPID = hostPID;
    worker.hasPrompt = hasPrompt;
    return worker;
}

inline World world(std::vector<ProcRow> rows, std::vector<ClaudeWorker> workers = {}) {
    World w;
    w.rows = std::move(rows);
    w.claudeWorkers = std::move(workers);
    w.protection.selfPID = appPID;
    w.protection.uid = myUID;
    return w;
}

// A world's rows are shared and never change: a test changes a copy of them.
template <class Edit>
void editRows(World& w, Edit edit) {
    std::vector<ProcRow> rows = w.rows;
    edit(rows);
    w.rows = std::move(rows);
}

inline Rule ruleFor(RuleTarget target) {
    Rule rule;
    rule.id = *Uuid::parse("5E1F7A10-3C2B-4D4E-9F60-7A8B9C0D1E2F");
    rule.name = "Test rule";
    rule.enabled = true;
    rule.dryRun = false;
    rule.target = std::move(target);
    rule.unusedMinutes = 30;
    return rule;
}

} // namespace pelmora::testing
