#include "core/rules/Rule.h"

#include "core/store/EnumTable.h"

namespace pelmora {

namespace RuleActions {

namespace {

constexpr EnumTable<RuleAction, 5> actions{{{
    {RuleAction::notify, "notify", "Notify"},
    {RuleAction::terminate, "terminate", "Terminate"},
    {RuleAction::quit, "quit", "Quit"},
    {RuleAction::relaunch, "relaunch", "Relaunch"},
    {RuleAction::lowerPriority, "lowerPriority", "Lower Priority"},
}}};
static_assert(actions.allCases() == allCases);

} // namespace

std::string_view rawValue(RuleAction action) {
    return actions.rawValue(action);
}

std::optional<RuleAction> fromRawValue(std::string_view raw) {
    return actions.fromRawValue(raw);
}

std::string_view title(RuleAction action) {
    return actions.title(action);
}

} // namespace RuleActions

namespace {

constexpr std::array<std::string_view, 4> targetCases{"app", "command", "emptyClaudeSession", "agentSession"};

} // namespace

RuleTarget RuleTarget::fromJson(const json::Value& value, const std::string& path) {
    json::ObjectReader object(value, path);
    std::string_view found;
    int count = 0;
    for (auto name : targetCases) {
        if (object.has(name)) {
            found = name;
            ++count;
        }
    }
    if (count != 1)
        throw json::Error(json::Error::Kind::typeMismatch, path,
                          "Invalid number of keys found, expected one.");
    json::ObjectReader values(object.member(found), json::joinPath(path, found));
    if (found == "app")
        return app(values.required<std::string>("bundleID"), values.required<std::string>("name"));
    if (found == "command")
        return command(values.required<std::vector<std::string>>("patterns"));
    if (found == "emptyClaudeSession")
        return emptyClaudeSession();
    return agentSession(values.required<std::vector<std::string>>("names"),
                        values.required<bool>("onlyWithoutPrompt"));
}

json::Value RuleTarget::toJson() const {
    json::Value out = json::Value::object();
    std::visit(
        [&](const auto& target) {
            using T = std::decay_t<decltype(target)>;
            json::ObjectWriter values;
            if constexpr (std::is_same_v<T, App>) {
                values.set("bundleID", target.bundleID).set("name", target.name);
                out["app"] = values.take();
            } else if constexpr (std::is_same_v<T, Command>) {
                values.set("patterns", target.patterns);
                out["command"] = values.take();
            } else if constexpr (std::is_same_v<T, EmptyClaudeSession>) {
                out["emptyClaudeSession"] = values.take();
            } else {
                values.set("names", target.names).set("onlyWithoutPrompt", target.onlyWithoutPrompt);
                out["agentSession"] = values.take();
            }
        },
        value);
    return out;
}

Rule Rule::fromJson(const json::Value& value, const std::string& path) {
    json::ObjectReader object(value, path);
    Rule rule;
    rule.id = object.required<Uuid>("id");
    rule.name = object.required<std::string>("name");
    rule.enabled = object.required<bool>("enabled");
    rule.dryRun = object.required<bool>("dryRun");
    rule.target = object.required<RuleTarget>("target");
    rule.unusedMinutes = object.optional<std::int64_t>("unusedMinutes");
    rule.memoryMB = object.optional<std::int64_t>("memoryMB");
    rule.action = object.required<RuleAction>("action");
    rule.onlyWhenTight = object.optional<bool>("onlyWhenTight");
    return rule;
}

json::Value Rule::toJson() const {
    json::ObjectWriter out;
    out.set("id", id)
        .set("name", name)
        .set("enabled", enabled)
        .set("dryRun", dryRun)
        .set("target", target)
        .set("unusedMinutes", unusedMinutes)
        .set("memoryMB", memoryMB)
        .set("action", action)
        .set("onlyWhenTight", onlyWhenTight);
    return out.take();
}

const std::vector<std::string>& Rule::defaultAgentNames() {
    static const std::vector<std::string> names{"claude", "codex",        "gemini", "opencode", "aider",
                                                "goose",  "cursor-agent", "amp",    "copilot"};
    return names;
}

const std::vector<Rule>& Rule::presets() {
    // A function-local static is built once, even when first asked for from two threads.
    static const std::vector<Rule> presets = [] {
        auto preset = [](std::string name, RuleTarget target, std::int64_t minutes,
                         std::optional<std::int64_t> memoryMB, RuleAction action) {
            return Rule{Uuid::random(), std::move(name), false,  true,        std::move(target),
                        minutes,        memoryMB,        action, std::nullopt};
        };
        return std::vector<Rule>{
            preset("Forgotten Vite and Next dev servers",
                   RuleTarget::command({"vite/bin/vite.js", "next dev", "next-server", "webpack serve"}), 120,
                   std::nullopt, RuleAction::terminate),
            preset("Idle Rails servers", RuleTarget::command({"puma ", "rails server"}), 240, std::nullopt,
                   RuleAction::terminate),
            preset("Claude sessions that never got a prompt", RuleTarget::emptyClaudeSession(), 30,
                   std::nullopt, RuleAction::terminate),
            preset("Restart Microsoft Teams when it grows",
                   RuleTarget::app("com.microsoft.teams2", "Microsoft Teams"), 60, 1536,
                   RuleAction::relaunch),
            preset("Restart Slack when it grows", RuleTarget::app("com.slack.Slack", "Slack"), 60, 1536,
                   RuleAction::relaunch),
        };
    }();
    return presets;
}

} // namespace pelmora

pelmora::RuleAction pelmora::json::Codec<pelmora::RuleAction>::decode(const Value& value,
                                                                      const std::string& path) {
    auto raw = Codec<std::string>::decode(value, path);
    auto action = RuleActions::fromRawValue(raw);
    if (!action)
        throw Error(Error::Kind::dataCorrupted, path,
                    "Cannot initialize RuleAction from invalid String value " + raw);
    return *action;
}
