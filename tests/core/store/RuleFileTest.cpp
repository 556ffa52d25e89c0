/*
 * Tests that RuleFile turns a rule list into an enveloped JSON text and back, and that merge adds
 * incoming rules to an existing list. Decoding checks the envelope's format, version and rules,
 * and reports each failure either as a json::Error of a given kind or as a RuleFile::Refused that
 * names the rule and the bad value. The helpers rule and envelope build the inputs, and goodRule
 * is one rule's JSON that the decoding cases reuse, so a failure comes from what surrounds it. The
 * merge cases show which fields count when comparing with an existing rule, and what each added
 * rule is given.
 */
#include "core/store/RuleFile.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

// The two ids differ only in their first character, so they are distinct ids of the same valid
// form.
const char* const idA = "0F3C5E2A-1B4D-4E6F-8A9B-0C1D2E3F4A5B";
const char* const idB = "1F3C5E2A-1B4D-4E6F-8A9B-0C1D2E3F4A5B";

// The id text is parsed and dereferenced, so it must be a valid UUID. Every rule built here has
// the name "rule" and 60 unused minutes, and no memory limit and the terminate action unless a
// case passes others.
Rule rule(const char* id, RuleTarget target, std::optional<std::int64_t> memoryMB = std::nullopt,
          RuleAction action = RuleAction::terminate) {
    Rule r;
    r.id = *Uuid::parse(id);
    r.name = "rule";
    r.target = std::move(target);
    r.unusedMinutes = 60;
    r.memoryMB = memoryMB;
    r.action = action;
    return r;
}

// Wraps the members in braces, so each case lists exactly the top-level keys it wants, in the
// order it wants.
std::string envelope(const std::string& members) {
    return "{" + members + "}";
}

// A complete rule that decodes on its own; cases put it into their rules arrays so that any
// failure comes from the envelope or from another member.
const std::string goodRule =
    R"({"id":"0F3C5E2A-1B4D-4E6F-8A9B-0C1D2E3F4A5B","name":"n","enabled":true,)"
    R"("dryRun":false,"action":"quit","target":{"app":{"bundleID":"b","name":"B"}}})";

TEST(RuleFile, EncodesASortedPrettyEnvelopeThatDecodesBack) {
    std::vector<Rule> rules{
        rule(idB, RuleTarget::command({"vite"}), 512),
        rule(idA, RuleTarget::agentSession({"claude"}, true), std::nullopt, RuleAction::notify)};
    // The two rules are in the opposite order to their ids, and decoding must give back exactly
    // this list, order included.
    auto bytes = RuleFile::encode(rules);
    EXPECT_EQ(RuleFile::decode(bytes), rules);
    // The encoder's pretty form separates a key from its value with " : "; these positions check
    // the order of the keys.
    auto format = bytes.find("\"format\" : \"pelmora-rules\"");
    auto list = bytes.find("\"rules\" : [");
    auto version = bytes.find("\"version\" : 1");
    // rfind with a start of 0 only matches at the very beginning, so this checks that the text
    // opens with an object whose first key is "format", indented by two spaces.
    EXPECT_EQ(bytes.rfind("{\n  \"format\"", 0), 0u) << bytes;
    // The keys must appear in sorted order: format, then rules, then version.
    EXPECT_LT(format, list);
    EXPECT_LT(list, version);
    // Checked on its own because with list found and version at npos, the comparison above would
    // still pass.
    EXPECT_NE(version, std::string::npos);
    // An empty list must also survive the round trip.
    EXPECT_EQ(RuleFile::decode(RuleFile::encode({})), std::vector<Rule>{});
}

TEST(RuleFile, DecodingChecksTheEnvelope) {
    using Kind = json::Error::Kind;
    struct Case {
        std::string bytes;
        // The expected count of decoded rules, checked only when no error is expected.
        std::optional<Kind> error; // none: decodes
        std::size_t rules = 0;
    };
    // The cases show several rules: the order of keys does not matter and an unknown key such as
    // "note" is ignored. 1.0 counts as version 1, but 1.5 is dataCorrupted. The format must match
    // exactly, case and trailing space included, or it is corruptFile. A missing key is
    // keyNotFound, and a version given as a string is typeMismatch. A top level that is not an
    // object is typeMismatch, and empty or truncated text is dataCorrupted.
    const Case cases[] = {
        {envelope(R"("format":"pelmora-rules","version":1,"rules":[)" + goodRule + "]"), std::nullopt, 1},
        {envelope(R"("version":1,"rules":[)" + goodRule + R"(],"format":"pelmora-rules","note":"x")"),
         std::nullopt, 1},
        {envelope(R"("format":"pelmora-rules","version":1.0,"rules":[])"), std::nullopt, 0},
        {envelope(R"("format":"Pelmora-rules","version":1,"rules":[])"), Kind::corruptFile},
        {envelope(R"("format":"pelmora-rules ","version":1,"rules":[])"), Kind::corruptFile},
        {envelope(R"("format":"pelmora-rules","rules":[])"), Kind::keyNotFound},
        {envelope(R"("format":"pelmora-rules","version":"1","rules":[])"), Kind::typeMismatch},
        {envelope(R"("format":"pelmora-rules","version":1.5,"rules":[])"), Kind::dataCorrupted},
        {envelope(R"("version":1,"rules":[])"), Kind::keyNotFound},
        {envelope(R"("format":"pelmora-rules","version":1)"), Kind::keyNotFound},
        // One bad rule spoils the file, and a decoding error wins over the wrong format.
        {envelope(R"("format":"pelmora-rules","version":1,"rules":[)" + goodRule + R"(,{"id":"x"}])"),
         Kind::dataCorrupted},
        {envelope(R"("format":"other","version":1,"rules":[{}])"), Kind::keyNotFound},
        {"[" + goodRule + "]", Kind::typeMismatch},
        {"\"pelmora-rules\"", Kind::typeMismatch},
        {"", Kind::dataCorrupted},
        {"{\"format\":\"pelmora-rules\",", Kind::dataCorrupted},
    };
    // A case passes by decoding with no error expected and giving the right count, or by throwing
    // a json::Error of the expected kind; any other exception escapes the loop and fails the test.
    for (const auto& c : cases) {
        try {
            auto rules = RuleFile::decode(c.bytes);
            EXPECT_FALSE(c.error) << c.bytes;
            EXPECT_EQ(rules.size(), c.rules) << c.bytes;
        } catch (const json::Error& e) {
            EXPECT_EQ(std::optional<Kind>(e.kind()), c.error) << c.bytes << " -> " << e.what();
        }
    }
}

// A file of a later format version may hold rules this version would misread, and no rule can have a
// negative condition: such files are refused whole, saying which rule.
TEST(RuleFile, ALaterVersionOrANegativeConditionIsRefused) {
    using Why = RuleFile::Refused::Why;
    // Builds a valid envelope holding goodRule and then a second rule named "Big builds", with the
    // given members added before its closing brace, so the refusal must name the second rule
    // rather than the first.
    auto withRule = [](const std::string& members) {
        return envelope(R"("format":"pelmora-rules","version":1,"rules":[)" + goodRule +
                        R"(,{"id":)"
                        R"("1F3C5E2A-1B4D-4E6F-8A9B-0C1D2E3F4A5B","name":"Big builds","enabled":true,)"
                        R"("dryRun":false,"action":"terminate","target":{"command":{"patterns":["cc1"]}})" +
                        members + "}]");
    };
    struct Case {
        const char* what;
        std::string bytes;
        // The reason expected in the refusal; rule and value are the name and number it must
        // carry.
        std::optional<Why> why; // none: decodes
        std::string rule = {};
        std::int64_t value = 0;
    };
    // A version above 1 is refused as newerVersion even when its rules would not decode here, so
    // the version is checked before the rules. Version 0 decodes. Conditions of zero are accepted,
    // and only negative ones are refused.
    const Case cases[] = {
        {"version 99", envelope(R"("format":"pelmora-rules","version":99,"rules":[)" + goodRule + "]"),
         Why::newerVersion},
        {"the next version", envelope(R"("format":"pelmora-rules","version":2,"rules":[])"),
         Why::newerVersion},
        {"a later version whose rules do not decode here",
         envelope(R"("format":"pelmora-rules","version":99,"rules":[{"target":{"window":{}}}])"),
         Why::newerVersion},
        {"an earlier version", envelope(R"("format":"pelmora-rules","version":0,"rules":[)" + goodRule + "]"),
         std::nullopt},
        {"a negative unused time", withRule(R"(,"unusedMinutes":-5)"), Why::negativeUnusedMinutes,
         "Big builds", -5},
        {"a negative memory limit", withRule(R"(,"unusedMinutes":5,"memoryMB":-512)"), Why::negativeMemoryMB,
         "Big builds", -512},
        {"conditions of nothing", withRule(R"(,"unusedMinutes":0,"memoryMB":0)"), std::nullopt},
    };
    // Like the loop above, but for Refused; a json::Error thrown here escapes and fails the test.
    for (const auto& c : cases) {
        try {
            RuleFile::decode(c.bytes);
            EXPECT_FALSE(c.why) << c.what;
        } catch (const RuleFile::Refused& e) {
            ASSERT_TRUE(c.why) << c.what;
            EXPECT_EQ(e.why, *c.why) << c.what;
            EXPECT_EQ(e.rule, c.rule) << c.what;
            EXPECT_EQ(e.value, c.value) << c.what;
        }
    }
    // Another format is no rules file, whatever its version.
    EXPECT_THROW(RuleFile::decode(envelope(R"("format":"other","version":99,"rules":[])")), json::Error);
}

TEST(RuleFile, MergeAddsWhatIsNewSwitchedOnInLogOnly) {
    // Two command patterns, so that a reordered copy can be tried against it.
    const Rule existing = rule(idA, RuleTarget::command({"next dev", "vite"}));
    // Changes only name, enabled, dryRun, onlyWhenTight and id; merge ignores all of them when
    // comparing, so this copy must add nothing.
    auto renamed = [&](Rule r) {
        r.name = "another name";
        r.enabled = !r.enabled;
        r.dryRun = !r.dryRun;
        r.onlyWhenTight = true;
        r.id = Uuid::random();
        return r;
    };
    // Copies the existing rule, applies one change and gives it idB, so a case differs from the
    // existing rule only through the change.
    auto with = [&](auto change) {
        Rule r = existing;
        change(r);
        r.id = *Uuid::parse(idB);
        return r;
    };
    struct Case {
        const char* name;
        std::vector<Rule> incoming;
        std::size_t added;
    };
    // The cases show what counts as new. A duplicate within the incoming list is added once.
    // Pattern order matters. Two patterns that differ only in normal form count as one. An app
    // rule's name counts, and so does an agent session's flag.
    const Case cases[] = {
        {"nothing", {}, 0},
        {"differs only in name, state and id", {renamed(existing)}, 0},
        {"same rule twice",
         {with([](Rule& r) { r.memoryMB = 512; }), with([](Rule& r) { r.memoryMB = 512; })},
         1},
        {"memory limit against none", {with([](Rule& r) { r.memoryMB = 512; })}, 1},
        {"other minutes", {with([](Rule& r) { r.unusedMinutes.reset(); })}, 1},
        {"other action", {with([](Rule& r) { r.action = RuleAction::quit; })}, 1},
        {"patterns in another order",
         {with([](Rule& r) {
             r.target = RuleTarget::command({"vite", "next dev"});
         })},
         1},
        {"a pattern in another normal form",
         {rule(idB, RuleTarget::command({"caf\xC3\xA9"})), rule(idB, RuleTarget::command({"cafe\xCC\x81"}))},
         1},
        {"app with another name",
         {rule(idB, RuleTarget::app("b", "B")), rule(idB, RuleTarget::app("b", "C"))},
         2},
        {"agent sessions",
         {rule(idB, RuleTarget::agentSession({"a"}, true)), rule(idB, RuleTarget::agentSession({"a"}, false)),
          rule(idB, RuleTarget::agentSession({"a"}, true))},
         2},
        {"empty sessions",
         {rule(idB, RuleTarget::emptyClaudeSession()), rule(idB, RuleTarget::emptyClaudeSession())},
         1},
    };
    for (const auto& c : cases) {
        // The incoming list comes first and the existing list second; the result starts with the
        // existing rules.
        auto merged = RuleFile::merge(c.incoming, {existing});
        ASSERT_EQ(merged.size(), 1 + c.added) << c.name;
        EXPECT_EQ(merged.front(), existing) << c.name;
        for (std::size_t i = 1; i < merged.size(); ++i) {
            // Each added rule is switched on and in dry run, whatever it had, and never reuses the
            // existing rule's id.
            EXPECT_TRUE(merged[i].enabled && merged[i].dryRun) << c.name;
            EXPECT_NE(merged[i].id, existing.id) << c.name;
        }
    }
}

TEST(RuleFile, MergeGivesATakenIdAFreshOne) {
    Rule existing = rule(idA, RuleTarget::command({"vite"}));
    // Takes the existing rule's id and differs in its target and limit, so it is new. It is
    // switched off and not in dry run, to show that merge switches it on in dry run.
    Rule sameId = rule(idA, RuleTarget::command({"rails"}), 512);
    sameId.enabled = false;
    sameId.dryRun = false;
    Rule freeId = rule(idB, RuleTarget::command({"puma"}));

    auto merged = RuleFile::merge({sameId, freeId}, {existing});
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0], existing);
    EXPECT_NE(merged[1].id, existing.id);
    // The expected rule is the incoming one with only id, enabled and dryRun changed; every other
    // field must come through as it was.
    Rule expected = sameId;
    expected.id = merged[1].id;
    expected.enabled = true;
    expected.dryRun = true;
    EXPECT_EQ(merged[1], expected);
    EXPECT_EQ(merged[2].id, freeId.id) << "an id that is free is kept";
}

} // namespace
} // namespace pelmora
