#include "core/rules/RuleEngine.h"
#include "support/Worlds.h"

#include <gtest/gtest.h>

#include <ostream>

namespace pelmora {
namespace {

using namespace testing;

struct Session {
    std::string key;
    std::string title;
    std::vector<std::int32_t> pids;

    bool operator==(const Session&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Session& s) {
        out << "{" << s.key << ", " << s.title << ", [";
        for (auto pid : s.pids)
            out << pid << " ";
        return out << "]}";
    }
};

std::vector<Session> sessions(const World& w, std::vector<std::string> names,
                              bool onlyWithoutPrompt = false) {
    std::vector<Session> out;
    for (const auto& d :
         RuleEngine::candidates(ruleFor(RuleTarget::agentSession(std::move(names), onlyWithoutPrompt)), w))
        out.push_back({d.subjectKey, d.title, d.pids});
    return out;
}

std::vector<Session> emptyClaudeSessions(const World& w) {
    std::vector<Session> out;
    for (const auto& d : RuleEngine::candidates(ruleFor(RuleTarget::emptyClaudeSession()), w))
        out.push_back({d.subjectKey, d.title, d.pids});
    return out;
}

ProcRow claudeHost(std::int32_t pid, std::int32_t ppid) {
    // Claude Code's executable is named after its version.
    auto row = proc(pid, ppid, "2.1.3", {"claude"});
    row.sample.path = "/home/me/.local/share/claude/versions/2.1.3";
    return row;
}

TEST(AgentIdentities, NamesUnderWhichAProcessIsAnAgent) {
    struct Case {
        const char* name;
        const char* path;
        std::vector<std::string> args;
        std::set<std::string> identities;
    };
    const Case cases[] = {
        {"Codex", "/opt/codex", {}, {"codex"}},
        {"2.1.3", "/home/me/.local/share/claude/versions/2.1.3", {"claude"}, {"2.1.3", "claude"}},
        {"MainThread", "/usr/bin/python3", {"/home/me/.local/bin/Aider"}, {"mainthread", "aider"}},
        {"node", "/usr/bin/node", {"node", "--inspect", "/opt/tools/bin/codex.js"}, {"node", "codex"}},
        {"node", "/usr/bin/node", {"node", "--inspect", "--trace"}, {"node"}},
        {"node", "/usr/bin/node", {"node"}, {"node"}},
        {"bun", "/usr/bin/bun", {"bun", "run", "x.ts"}, {"bun", "run"}},
        {"deno", "/usr/bin/deno", {"deno", "/srv/gemini/"}, {"deno", "gemini"}},
        {"python3.12", "/usr/bin/python3.12", {"python3.12", "-u", "codex.py"}, {"python3.12", "codex"}},
        {"ruby", "/usr/bin/ruby", {"ruby", "codex.rb"}, {"ruby"}},
    };
    for (const auto& c : cases) {
        ProcSample sample;
        sample.name = c.name;
        sample.path = c.path;
        sample.args = c.args;
        EXPECT_EQ(RuleEngine::agentIdentities(sample), c.identities) << c.name;
    }
}

// A terminal shell (100) starts Claude Code (200, session "ab12"), which runs an MCP server (210) and a
// shell (220) in which codex (230) runs with a helper (240). Elsewhere another codex (310) runs alone.
World nestedWorld(bool hasPrompt = false) {
    return world(
        {
            proc(100, 1, "zsh"),
            claudeHost(200, 100),
            proc(210, 200, "node", {"node", "/home/me/mcp/server.js"}),
            proc(220, 200, "zsh"),
            withCwd(proc(230, 220, "codex", {"codex"}), "/home/me/site"),
            proc(240, 230, "node", {"node", "--stdio"}),
            proc(300, 1, "zsh"),
            withCwd(proc(310, 300, "codex", {"codex"}), "/home/me/api/"),
        },
        {claudeWorker("ab12", 200, hasPrompt)});
}

TEST(AgentSessions, AnAgentStartedInsideAClaudeSessionBelongsToIt) {
    auto w = nestedWorld();
    EXPECT_EQ(sessions(w, {"codex", "claude"}),
              (std::vector<Session>{
                  {"claude:ab12", "Claude session ab12", {200, 210, 220, 230, 240}},
                  {"agent:310:1700000310.0", "codex in api", {310}},
              }));
    // Without "claude" among the names, the inner codex is a session of its own.
    EXPECT_EQ(sessions(w, {"codex"}), (std::vector<Session>{
                                          {"agent:230:1700000230.0", "codex in site", {230, 240}},
                                          {"agent:310:1700000310.0", "codex in api", {310}},
                                      }));
}

TEST(AgentSessions, ANamedClaudeSessionTakesItsName) {
    auto w = nestedWorld();
    w.claudeWorkers[0].name = "fix tests";
    EXPECT_EQ(sessions(w, {"claude"}).at(0).title, "Claude session fix tests");
}

TEST(AgentSessions, ClaudeHostUnderAnAgentEndsTheSessionAbove) {
    // gemini (500) started codex (400), which started Claude Code (410) and a helper (401).
    auto w = world(
        {
            proc(500, 1, "gemini"),
            proc(400, 500, "codex"),
            proc(401, 400, "rg"),
            claudeHost(410, 400),
            proc(420, 410, "node"),
        },
        {claudeWorker("cd34", 410)});
    EXPECT_EQ(sessions(w, {"gemini", "codex", "claude"}),
              (std::vector<Session>{
                  {"claude:cd34", "Claude session cd34", {410, 420}},
                  {"agent:500:1700000500.0", "gemini", {500}},
              }));
    // Without gemini wanted, codex is outside any agent, yet as the host's parent it is no session.
    EXPECT_EQ(sessions(w, {"codex", "claude"}),
              (std::vector<Session>{{"claude:cd34", "Claude session cd34", {410, 420}}}));
}

TEST(AgentSessions, NamesAreTrimmedAndCaseBlind) {
    auto w = nestedWorld();
    EXPECT_EQ(sessions(w, {" Codex\t"}).size(), 2u);
    EXPECT_EQ(sessions(w, {"\u00a0CODEX\u3000"}).size(), 2u);
    EXPECT_TRUE(sessions(w, {"", "  ", "\t"}).empty());
    EXPECT_TRUE(sessions(w, {"codex\n"}).empty());
}

TEST(AgentSessions, TheFirstWantedNameLabelsTheSession) {
    auto w = world({proc(700, 1, "node", {"node", "/opt/codex.js"})});
    EXPECT_EQ(sessions(w, {"codex", "node"}).at(0).title, "codex");
    EXPECT_EQ(sessions(w, {"node", "codex"}).at(0).title, "node");
}

TEST(AgentSessions, OnlyClaudeHostsCountInsideAnApp) {
    auto w = nestedWorld();
    editRows(w, [](auto& rows) {
        for (auto& row : rows)
            if (row.sample.pid == 310 || row.sample.pid == 200)
                row.appBundlePath = "/usr/share/applications/agents.desktop";
    });
    EXPECT_EQ(sessions(w, {"codex", "claude"}),
              (std::vector<Session>{{"claude:ab12", "Claude session ab12", {200, 210, 220, 230, 240}}}));
}

TEST(AgentSessions, OnlyWithoutPromptKeepsEmptyClaudeSessions) {
    auto empty = nestedWorld(false);
    auto prompted = nestedWorld(true);
    const std::vector<Session> abSession{{"claude:ab12", "Claude session ab12", {200, 210, 220, 230, 240}}};
    EXPECT_EQ(sessions(empty, {"codex", "claude"}, true), abSession);
    EXPECT_EQ(emptyClaudeSessions(empty), abSession);
    EXPECT_TRUE(sessions(empty, {"codex"}, true).empty());
    EXPECT_TRUE(sessions(prompted, {"codex", "claude"}, true).empty());
    EXPECT_TRUE(emptyClaudeSessions(prompted).empty());
}

TEST(AgentSessions, OtherUsersProcessesAreLeftOut) {
    auto w = nestedWorld();
    editRows(w, [](auto& rows) {
        for (auto& row : rows) {
            if (row.sample.pid == 210 || row.sample.pid == 310)
                row.sample.uid = 0;
            if (row.sample.pid == 240)
                row.sample.pid = appPID; // this application itself, started in the session
        }
    });
    auto found = RuleEngine::candidates(ruleFor(RuleTarget::agentSession({"codex", "claude"}, false)), w);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].pids, (std::vector<std::int32_t>{200, 220, 230}));
    EXPECT_EQ(found[0].memory, (200 + 220 + 230) * MiB);
    EXPECT_EQ(found[0].compressed, (200 + 220 + 230) * 1024u);
    EXPECT_EQ(found[0].unusedSince, Date{230});
}

TEST(AgentSessions, SessionsComeInPidOrder) {
    auto w = world({proc(900, 1, "aider"), proc(50, 1, "goose"), proc(70, 1, "aider")});
    auto found = sessions(w, {"aider", "goose"});
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].pids, std::vector<std::int32_t>{50});
    EXPECT_EQ(found[1].pids, std::vector<std::int32_t>{70});
    EXPECT_EQ(found[2].pids, std::vector<std::int32_t>{900});
}

TEST(AgentSessions, ParentLinksThatLoopEndTheWalk) {
    // 601 and 602 name each other as parent; the codex under them is still a session of its own.
    auto w = world({proc(600, 601, "codex"), proc(601, 602, "zsh"), proc(602, 601, "zsh")});
    EXPECT_EQ(sessions(w, {"codex"}), (std::vector<Session>{{"agent:600:1700000600.0", "codex", {600}}}));
}

} // namespace
} // namespace pelmora
