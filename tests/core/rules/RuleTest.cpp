/*
 * Tests Rule's JSON form and helpers. Rules must round-trip through toJson, compact text, parse
 * and decode. Unset optionals are left out of the written object, and a target object must hold
 * exactly one known case. Decoding failures report distinct json::Error kinds. Action raw values
 * and the preset rules are fixed within a run.
 */
#include "core/rules/Rule.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

// Goes through compact text and parse, so the printer and parser are exercised along with toJson
// and decode.
Rule roundTrip(const Rule& rule) {
    return json::decode<Rule>(json::parse(json::compact(rule.toJson())));
}

Rule sampleRule() {
    // In order: id, name, enabled true, dryRun false, target, unusedMinutes 240, memoryMB unset,
    // action, onlyWhenTight unset; the written form below confirms which flag is which.
    return Rule{*Uuid::parse("0F3C5E2A-1B4D-4E6F-8A9B-0C1D2E3F4A5B"),
                "Idle servers",
                true,
                false,
                RuleTarget::command({"puma ", "rails server"}),
                240,
                std::nullopt,
                RuleAction::terminate,
                std::nullopt};
}

TEST(Rule, RoundTripsEveryTargetWithAndWithoutOptionals) {
    const RuleTarget targets[] = {
        RuleTarget::app("com.tinyspeck.slackmacgap", "Slack"),
        RuleTarget::command({"puma ", "next dev"}),
        RuleTarget::emptyClaudeSession(),
        RuleTarget::agentSession({"claude", " Codex "}, true),
    };
    for (const auto& target : targets) {
        // Optionals are either all set or all unset, and the unset ones must be missing from the
        // object rather than written as null.
        for (bool withOptionals : {false, true}) {
            Rule rule = sampleRule();
            rule.target = target;
            rule.unusedMinutes = withOptionals ? std::optional<std::int64_t>(30) : std::nullopt;
            rule.memoryMB = withOptionals ? std::optional<std::int64_t>(Rule::maxMemoryMB) : std::nullopt;
            rule.onlyWhenTight = withOptionals ? std::optional<bool>(false) : std::nullopt;
            EXPECT_EQ(roundTrip(rule), rule);
            auto object = rule.toJson();
            for (const char* key : {"unusedMinutes", "memoryMB", "onlyWhenTight"})
                EXPECT_EQ(object.contains(key), withOptionals) << key;
        }
    }
}

TEST(Rule, WrittenFormMatchesStoredFiles) {
    auto text = json::compact(sampleRule().toJson());
    // Keys come out in sorted order, unset optionals are omitted, and the target nests as
    // {case:{fields}}.
    EXPECT_EQ(
        text,
        R"({"action":"terminate","dryRun":false,"enabled":true,"id":"0F3C5E2A-1B4D-4E6F-8A9B-0C1D2E3F4A5B",)"
        R"("name":"Idle servers","target":{"command":{"patterns":["puma ","rails server"]}},"unusedMinutes":240})");
    Rule empty = sampleRule();
    empty.target = RuleTarget::emptyClaudeSession();
    EXPECT_EQ(empty.toJson()["target"], json::parse(R"({"emptyClaudeSession":{}})"));
}

// An explicit false for onlyWhenTight differs from absent and survives the round trip.
// onlyWhenTight alone is no condition, while memoryMB 0 is one.
TEST(Rule, OnlyWhenTightFalseIsNotAbsent) {
    Rule a = sampleRule();
    Rule b = a;
    b.onlyWhenTight = false;
    EXPECT_NE(a, b);
    EXPECT_EQ(roundTrip(b).onlyWhenTight, std::optional<bool>(false));
    Rule tightOnly = sampleRule();
    tightOnly.unusedMinutes.reset();
    tightOnly.onlyWhenTight = true;
    EXPECT_FALSE(tightOnly.hasCondition());
    tightOnly.memoryMB = 0;
    EXPECT_TRUE(tightOnly.hasCondition());
}

std::string withTarget(const std::string& target) {
    // Builds a complete rule's JSON text around the given target, so each case varies only the
    // target.
    return R"({"id":"0F3C5E2A-1B4D-4E6F-8A9B-0C1D2E3F4A5B","name":"n","enabled":true,"dryRun":true,"action":"notify","target":)" +
           target + "}";
}

TEST(Rule, TargetNeedsExactlyOneCase) {
    // No key, only an unknown key, or two known cases all fail as typeMismatch at path "target".
    // Unknown keys beside one known case, and unknown fields inside a case, are ignored.
    for (const char* target :
         {"{}", R"({"other":{}})", R"({"app":{"bundleID":"a","name":"b"},"command":{"patterns":[]}})"}) {
        try {
            json::decode<Rule>(json::parse(withTarget(target)));
            FAIL() << target;
        } catch (const json::Error& e) {
            EXPECT_EQ(e.kind(), json::Error::Kind::typeMismatch);
            EXPECT_EQ(e.debugDescription(), "Invalid number of keys found, expected one.");
            EXPECT_EQ(e.path(), "target");
        }
    }
    auto app = json::decode<Rule>(
        json::parse(withTarget(R"({"app":{"bundleID":"a","name":"b","x":1},"unknown":5})")));
    EXPECT_EQ(app.target, RuleTarget::app("a", "b"));
    auto empty = json::decode<Rule>(json::parse(withTarget(R"({"emptyClaudeSession":{"whatever":true}})")));
    EXPECT_EQ(empty.target, RuleTarget::emptyClaudeSession());
}

TEST(Rule, DecodingErrors) {
    struct Case {
        std::string json;
        json::Error::Kind kind;
    };
    auto base = json::parse(withTarget(R"({"command":{"patterns":["x"]}})"));
    auto with = [&](const char* key, json::Value value) {
        auto v = base;
        v[key] = std::move(value);
        return json::compact(v);
    };
    auto without = [&](const char* key) {
        auto v = base;
        v.erase(key);
        return json::compact(v);
    };
    // Missing required keys give keyNotFound. Unparseable strings and a fractional memoryMB give
    // dataCorrupted, and action names are case-sensitive. Wrong JSON types give typeMismatch, and
    // null for a required key gives valueNotFound.
    const Case cases[] = {
        {without("id"), json::Error::Kind::keyNotFound},
        {without("name"), json::Error::Kind::keyNotFound},
        {without("enabled"), json::Error::Kind::keyNotFound},
        {without("dryRun"), json::Error::Kind::keyNotFound},
        {without("target"), json::Error::Kind::keyNotFound},
        {without("action"), json::Error::Kind::keyNotFound},
        {with("id", "nope"), json::Error::Kind::dataCorrupted},
        {with("action", "Terminate"), json::Error::Kind::dataCorrupted},
        {with("action", "explode"), json::Error::Kind::dataCorrupted},
        {with("enabled", 1), json::Error::Kind::typeMismatch},
        {with("name", 5), json::Error::Kind::typeMismatch},
        {with("memoryMB", 1.5), json::Error::Kind::dataCorrupted},
        {with("unusedMinutes", "30"), json::Error::Kind::typeMismatch},
        {with("target", json::parse(R"({"app":[]})")), json::Error::Kind::typeMismatch},
        {with("target", json::parse(R"({"app":{"name":"x"}})")), json::Error::Kind::keyNotFound},
        {with("target", json::parse(R"({"agentSession":{"names":["a"]}})")), json::Error::Kind::keyNotFound},
        {with("name", nullptr), json::Error::Kind::valueNotFound},
    };
    for (const auto& c : cases) {
        try {
            json::decode<Rule>(json::parse(c.json));
            FAIL() << c.json;
        } catch (const json::Error& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.json << " -> " << e.what();
        }
    }
    // Null for an optional key decodes as unset rather than failing.
    auto nulls = json::decode<Rule>(json::parse(with("memoryMB", nullptr)));
    EXPECT_EQ(nulls.memoryMB, std::nullopt);
}

TEST(Rule, ActionsAndRawValues) {
    std::vector<std::string> raws;
    // Each action's raw value maps back to it, the list follows allCases order, and lookup is
    // case-sensitive.
    for (auto action : RuleActions::allCases) {
        raws.emplace_back(RuleActions::rawValue(action));
        EXPECT_EQ(RuleActions::fromRawValue(raws.back()), action);
    }
    EXPECT_EQ(raws, (std::vector<std::string>{"notify", "terminate", "quit", "relaunch", "lowerPriority"}));
    EXPECT_EQ(RuleActions::fromRawValue("LowerPriority"), std::nullopt);
}

TEST(Rule, PresetsAreStableWithinARun) {
    const auto& first = Rule::presets();
    const auto& second = Rule::presets();
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first, second);
    // Each preset is disabled, runs as a dry run, leaves onlyWhenTight unset, has a condition and
    // survives a round trip.
    for (const auto& rule : first) {
        EXPECT_FALSE(rule.enabled);
        EXPECT_TRUE(rule.dryRun);
        EXPECT_FALSE(rule.onlyWhenTight);
        EXPECT_TRUE(rule.hasCondition());
        EXPECT_EQ(roundTrip(rule), rule);
    }
    EXPECT_NE(first[0].id, first[1].id);
    EXPECT_EQ(first[1].target, RuleTarget::command({"puma ", "rails server"}));
    EXPECT_EQ(first[2].target, RuleTarget::emptyClaudeSession());
    EXPECT_EQ(first[4].memoryMB, 1536);
    EXPECT_EQ(Rule::defaultAgentNames().size(), 9u);
    EXPECT_EQ(Rule::defaultAgentNames().front(), "claude");
}

} // namespace
} // namespace pelmora
