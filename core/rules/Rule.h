#pragma once

#include "core/store/Json.h"
#include "core/store/Uuid.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pelmora {

enum class RuleAction { notify, terminate, quit, relaunch, lowerPriority };

namespace RuleActions {
// In the order offered to users.
inline constexpr std::array<RuleAction, 5> allCases{RuleAction::notify, RuleAction::terminate,
                                                    RuleAction::quit, RuleAction::relaunch,
                                                    RuleAction::lowerPriority};
std::string_view rawValue(RuleAction action);
// Exact, case-sensitive.
std::optional<RuleAction> fromRawValue(std::string_view raw);
// "Notify", "Terminate", "Quit", "Relaunch", "Lower Priority".
std::string_view title(RuleAction action);
} // namespace RuleActions

// What a rule watches.
struct RuleTarget {
    struct App {
        std::string bundleID;
        std::string name;
        bool operator==(const App&) const = default;
    };
    struct Command {
        std::vector<std::string> patterns;
        bool operator==(const Command&) const = default;
    };
    struct EmptyClaudeSession {
        bool operator==(const EmptyClaudeSession&) const = default;
    };
    struct AgentSession {
        std::vector<std::string> names;
        bool onlyWithoutPrompt = false;
        bool operator==(const AgentSession&) const = default;
    };

    std::variant<App, Command, EmptyClaudeSession, AgentSession> value;

    static RuleTarget app(std::string bundleID, std::string name) {
        return {App{std::move(bundleID), std::move(name)}};
    }
    static RuleTarget command(std::vector<std::string> patterns) { return {Command{std::move(patterns)}}; }
    static RuleTarget emptyClaudeSession() { return {EmptyClaudeSession{}}; }
    static RuleTarget agentSession(std::vector<std::string> names, bool onlyWithoutPrompt) {
        return {AgentSession{std::move(names), onlyWithoutPrompt}};
    }

    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }

    bool operator==(const RuleTarget&) const = default;

    static RuleTarget fromJson(const json::Value& value, const std::string& path);
    json::Value toJson() const;
};

struct Rule {
    Uuid id;
    std::string name;
    bool enabled = false;
    bool dryRun = true;
    RuleTarget target;
    std::optional<std::int64_t> unusedMinutes;
    std::optional<std::int64_t> memoryMB;
    RuleAction action = RuleAction::notify;
    std::optional<bool> onlyWhenTight;

    // The largest memoryMB whose limit in bytes still fits a signed 64-bit count.
    static constexpr std::int64_t maxMemoryMB = (std::int64_t{1} << 43) - 1;

    bool hasCondition() const { return unusedMinutes.has_value() || memoryMB.has_value(); }

    bool operator==(const Rule&) const = default;

    static Rule fromJson(const json::Value& value, const std::string& path);
    json::Value toJson() const;

    // The agent programs known by name.
    static const std::vector<std::string>& defaultAgentNames();
    // The built-in rules; their ids are fixed for the run.
    static const std::vector<Rule>& presets();
};

} // namespace pelmora

template <>
struct pelmora::json::Codec<pelmora::RuleAction> {
    static RuleAction decode(const Value& value, const std::string& path);
    static Value encode(RuleAction action) { return std::string(RuleActions::rawValue(action)); }
};
