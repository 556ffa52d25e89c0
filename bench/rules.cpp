#include "core/rules/RuleEngine.h"
#include "core/text/Text.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace pelmora;

constexpr std::uint32_t me = 1000;
const Date now{760'000'000};

ProcRow makeRow(std::int32_t pid, std::int32_t ppid, std::string name, std::vector<std::string> args) {
    ProcRow row;
    row.sample.pid = pid;
    row.sample.ppid = ppid;
    row.sample.uid = pid % 17 == 0 ? 0 : me;
    row.sample.name = std::move(name);
    row.sample.path = args.empty() ? "/usr/bin/" + row.sample.name : args.front();
    row.sample.args = std::move(args);
    row.sample.cwd = "/home/me/src/project" + std::to_string(pid % 40);
    row.sample.startTime = Date{700'000'000.0 + pid * 1.25};
    row.sample.footprint = static_cast<std::uint64_t>(pid % 97 + 1) * 7 * 1024 * 1024;
    row.sample.compressed = row.sample.footprint / 5;
    row.unusedSince = now - (pid % 13) * 600;
    return row;
}

// About 2,000 processes: 30 apps with their helpers, shells running servers, tools and system daemons, a
// Claude Code session with an MCP server and a codex inside, and a codex session of its own.
World makeWorld() {
    World world;
    world.protection.uid = me;
    world.protection.selfPID = 2;
    world.frontmostBundleID = "org.app3.App3";
    std::vector<ProcRow> rows;
    std::int32_t pid = 100;
    for (int app = 0; app < 30; ++app) {
        std::string id = "org.app" + std::to_string(app) + ".App" + std::to_string(app);
        std::int32_t main = pid;
        for (int helper = 0; helper < 20; ++helper) {
            auto row = makeRow(pid++, helper == 0 ? 1 : main, "app" + std::to_string(app),
                               {"/opt/app" + std::to_string(app) + "/app", "--type=renderer",
                                "--field-trial-handle=1718379636,r,17", "--lang=en-US", "--enable-sandbox"});
            row.bundleID = id;
            row.appBundlePath = "/usr/share/applications/" + id + ".desktop";
            rows.push_back(std::move(row));
        }
    }
    const std::vector<std::vector<std::string>> commands{
        {"node", "/home/me/src/site/node_modules/vite/bin/vite.js", "--port", "5173"},
        {"node", "/home/me/src/app/node_modules/.bin/next", "dev"},
        {"ruby", "puma 6.4.2 (tcp://0.0.0.0:3000) [api]"},
        {"/usr/bin/python3", "-m", "http.server", "8000"},
        {"/home/me/go/bin/gopls", "-mode=stdio"},
        {"node", "/home/me/.vscode/extensions/tsserver.js", "--serverMode", "partialSemantic"},
        {"/bin/zsh", "-l"},
        {"/usr/libexec/gvfsd-fuse", "/run/user/1000/gvfs", "-f"},
        {"postgres: checkpointer"},
        {"/usr/lib/jvm/java-17/bin/java", "-Xmx2g", "-jar", "/home/me/tools/gradle-daemon.jar"},
    };
    while (rows.size() < 1980) {
        const auto& args = commands[rows.size() % commands.size()];
        rows.push_back(makeRow(pid, pid - 1, std::string(text::lastPathComponent(args.front())), args));
        ++pid;
    }
    auto claude = makeRow(pid++, 1, "2.1.3", {"claude"});
    claude.sample.path = "/home/me/.local/share/claude/versions/2.1.3";
    world.claudeWorkers.push_back(
        ClaudeWorker{"ab12", std::nullopt, "/home/me/src/site", claude.sample.pid, std::nullopt, false});
    std::int32_t host = claude.sample.pid;
    rows.push_back(std::move(claude));
    rows.push_back(makeRow(pid++, host, "node", {"node", "/home/me/mcp/server.js"}));
    rows.push_back(makeRow(pid++, host, "zsh", {"/bin/zsh"}));
    rows.push_back(makeRow(pid, pid - 1, "codex", {"codex"}));
    ++pid;
    std::int32_t codex = pid;
    rows.push_back(makeRow(pid++, 1, "codex", {"codex", "--full-auto"}));
    for (int child = 0; child < 12; ++child)
        rows.push_back(
            makeRow(pid++, codex, "node", {"node", "/home/me/mcp/tool" + std::to_string(child) + ".js"}));
    world.rows = std::move(rows);
    return world;
}

// Fifty rules, a quarter of each target kind, so each kind's matching is measured.
std::vector<Rule> makeRules() {
    const std::vector<std::vector<std::string>> patterns{
        {"vite/bin/vite.js", "next dev", "next-server", "webpack serve"},
        {"puma ", "rails server"},
        {"http.server"},
        {"gopls", "tsserver"},
        {"gradle-daemon", "kotlin-daemon"},
        {"jest --watch", "vitest"},
    };
    const std::vector<std::vector<std::string>> agents{
        Rule::defaultAgentNames(), {"claude", "codex"}, {"codex"}, {" Gemini "}};
    std::vector<Rule> rules;
    for (int i = 0; i < 50; ++i) {
        Rule rule;
        rule.id = Uuid::random();
        rule.name = "Rule " + std::to_string(i);
        rule.enabled = true;
        rule.dryRun = i % 2 == 0;
        rule.unusedMinutes = 30;
        rule.memoryMB = i % 3 == 0 ? std::optional<std::int64_t>(256) : std::nullopt;
        switch (i % 4) {
        case 0:
            rule.target =
                RuleTarget::app("org.app" + std::to_string(i % 40) + ".App" + std::to_string(i % 40), "App");
            break;
        case 1:
            rule.target = RuleTarget::command(patterns[i % patterns.size()]);
            break;
        case 2:
            rule.target = RuleTarget::agentSession(agents[i % agents.size()], i % 3 == 0);
            break;
        default:
            rule.target = RuleTarget::emptyClaudeSession();
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

// The least any evaluation must do: lower-case each command line once and look for every pattern in it.
std::size_t commandLineFloor(const World& world, const std::vector<Rule>& rules) {
    std::vector<std::string> patterns;
    for (const auto& rule : rules)
        if (const auto* command = rule.target.as<RuleTarget::Command>())
            for (const auto& pattern : command->patterns)
                patterns.push_back(text::lowercased(pattern));
    std::size_t found = 0;
    for (const auto& row : world.rows) {
        auto line = text::lowercased(row.sample.commandLine());
        for (const auto& pattern : patterns)
            found += line.find(pattern) != std::string::npos;
    }
    return found;
}

void decisions(benchmark::State& state) {
    auto world = makeWorld();
    auto rules = makeRules();
    for (auto _ : state)
        benchmark::DoNotOptimize(RuleEngine::decisions(rules, world, now, {}));
    state.counters["rows"] = static_cast<double>(world.rows.size());
}
BENCHMARK(decisions)->Unit(benchmark::kMicrosecond);

// The same evaluation next to the floor, timed alternately so both see the same machine; the ratio is
// the figure to keep at 3 or below.
void decisionsOverFloor(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    auto world = makeWorld();
    auto rules = makeRules();
    Clock::duration engine{}, floor{};
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(RuleEngine::decisions(rules, world, now, {}));
        auto middle = Clock::now();
        benchmark::DoNotOptimize(commandLineFloor(world, rules));
        engine += middle - start;
        floor += Clock::now() - middle;
    }
    auto perIteration = [&](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count() / static_cast<double>(state.iterations());
    };
    state.counters["engine_us"] = perIteration(engine);
    state.counters["floor_us"] = perIteration(floor);
    state.counters["ratio"] = perIteration(engine) / perIteration(floor);
}
BENCHMARK(decisionsOverFloor)->Unit(benchmark::kMicrosecond);

} // namespace
