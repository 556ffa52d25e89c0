/*
 * Writes rules into a JSON envelope tagged with a format name and a version, and reads such
 * envelopes back. Decoding checks the format and version around the rules themselves, then rejects
 * the whole file if any rule has a negative condition. Merging appends incoming rules to the
 * existing ones, skipping duplicates. Duplicates are found by comparing targets with canonical
 * Unicode equality, so two texts that differ only in normalization count as the same.
 */
#include "core/store/RuleFile.h"

#include "core/text/Unicode.h"

#include <algorithm>

namespace pelmora::RuleFile {

namespace {

constexpr std::string_view format = "pelmora-rules";
constexpr std::int64_t version = 1;

// Order and length both matter: ["a","b"] and ["b","a"] differ, and so does a list that is a
// prefix of the other.
bool sameTexts(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const std::string& x, const std::string& y) {
        return unicode::canonicallyEqual(x, y);
    });
}

// Targets of different kinds never match. Two EmptyClaudeSession targets always match, because no
// field of theirs is compared.
bool sameTarget(const RuleTarget& a, const RuleTarget& b) {
    if (auto x = a.as<RuleTarget::App>(), y = b.as<RuleTarget::App>(); x && y)
        return unicode::canonicallyEqual(x->bundleID, y->bundleID) &&
               unicode::canonicallyEqual(x->name, y->name);
    if (auto x = a.as<RuleTarget::Command>(), y = b.as<RuleTarget::Command>(); x && y)
        return sameTexts(x->patterns, y->patterns);
    if (auto x = a.as<RuleTarget::AgentSession>(), y = b.as<RuleTarget::AgentSession>(); x && y)
        return sameTexts(x->names, y->names) && x->onlyWithoutPrompt == y->onlyWithoutPrompt;
    return a.as<RuleTarget::EmptyClaudeSession>() && b.as<RuleTarget::EmptyClaudeSession>();
}

// Name, id, enabled and dryRun are left out, so a renamed or switched-off copy of a rule still
// counts as a duplicate.
bool sameRule(const Rule& a, const Rule& b) {
    return sameTarget(a.target, b.target) && a.unusedMinutes == b.unusedMinutes && a.memoryMB == b.memoryMB &&
           a.action == b.action;
}

} // namespace

std::string encode(const std::vector<Rule>& rules) {
    json::ObjectWriter envelope;
    envelope.set("format", std::string(format)).set("version", version).set("rules", rules);
    return json::pretty(envelope.take());
}

Refused::Refused(Why why, std::string rule, std::int64_t value)
    : std::runtime_error(why == Why::newerVersion ? "The rules file was written by a newer version."
                                                  : "The rule \"" + rule + "\" has a negative condition."),
      why(why), rule(std::move(rule)), value(value) {}

std::vector<Rule> decode(std::string_view bytes) {
    json::Value document = json::parse(bytes);
    json::ObjectReader envelope(document, "");
    auto found = envelope.required<std::string>("format");
    auto written = envelope.required<std::int64_t>("version");
    // Before its rules are decoded: a later version's may not decode here at all.
    if (found == format && written > version)
        throw Refused(Refused::Why::newerVersion, {}, 0);
    auto rules = envelope.required<std::vector<Rule>>("rules");
    if (found != format)
        throw json::Error(json::Error::Kind::corruptFile, "", "The file is not a rules file.");
    // The first negative value throws, and none of the rules is returned. For example,
    // unusedMinutes of -5 gives Refused with negativeUnusedMinutes and value -5.
    for (const auto& rule : rules) {
        if (rule.unusedMinutes && *rule.unusedMinutes < 0)
            throw Refused(Refused::Why::negativeUnusedMinutes, rule.name, *rule.unusedMinutes);
        if (rule.memoryMB && *rule.memoryMB < 0)
            throw Refused(Refused::Why::negativeMemoryMB, rule.name, *rule.memoryMB);
    }
    return rules;
}

std::vector<Rule> merge(const std::vector<Rule>& incoming, std::vector<Rule> existing) {
    for (Rule rule : incoming) {
        // `existing` grows inside this loop. An incoming rule that repeats an earlier incoming one
        // is therefore skipped, and clashing ids among incoming rules are also renewed.
        auto has = [&](auto same) { return std::any_of(existing.begin(), existing.end(), same); };
        if (has([&](const Rule& other) { return sameRule(rule, other); }))
            continue;
        if (has([&](const Rule& other) { return other.id == rule.id; }))
            rule.id = Uuid::random();
        // Whatever the file said, every taken rule arrives switched on and in Log Only.
        rule.enabled = true;
        rule.dryRun = true;
        existing.push_back(std::move(rule));
    }
    return existing;
}

} // namespace pelmora::RuleFile
