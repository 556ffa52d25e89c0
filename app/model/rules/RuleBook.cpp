/*
 * Holds the user's rules and the Rules section's selection, importer, exporter and import message,
 * emitting each change signal only when replace reports that the value differs. Every edit copies
 * the list, changes the copy and hands it to setRules, so each edit is saved through Saving and
 * emits assigned. Importing reads and decodes a file, merges it with the current rules, writes the
 * merge straight away and waits for it, then assigns it and leaves a sentence for the user in
 * importMessage.
 */
#include "app/model/rules/RuleBook.h"
#include "app/model/Changed.h"
#include "app/model/Logging.h"
#include "app/model/storage/RulesFileRead.h"
#include "core/store/RuleFile.h"
#include "core/text/Text.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <utility>

namespace pelmora {

namespace {

// The error as the end of a sentence.
std::string reasonOf(std::error_code error) {
    // A message that starts with a capital letter gets a lowercase first letter, so it reads
    // inside the parentheses of the import message; an empty message stays empty.
    std::string reason = error.message();
    if (!reason.empty())
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

} // namespace

RuleBook::RuleBook(Saving& saving, Settings& settings, Navigation& navigation, QObject* parent)
    : QObject(parent), m_saving(saving), m_settings(settings), m_navigation(navigation) {
    connect(&m_settings, &Settings::rulesPausedChanged, this, &RuleBook::rulesPausedChanged);
}

void RuleBook::setRules(std::vector<Rule> rules) {
    change(std::move(rules), true);
}

void RuleBook::setSavedRules(std::vector<Rule> rules) {
    change(std::move(rules), false);
}

// The save captures m_rules rather than the parameter, because the parameter has already been
// moved into m_rules. assigned is emitted even when the list is equal; rulesChanged is emitted
// only when it differs.
void RuleBook::change(std::vector<Rule> rules, bool save) {
    bool changed = replace(m_rules, std::move(rules));
    if (save)
        m_saving.save(Written::rules,
                      [rules = m_rules](const Store& store) { return store.saveRules(rules); });
    emit assigned();
    if (changed)
        emit rulesChanged();
}

void RuleBook::addRule(Rule rule) {
    // The id is copied first because the rule is moved into the list. It is selected only after
    // setRules, so the selected id is already in the list when selectedRuleChanged fires.
    auto id = rule.id;
    auto rules = m_rules;
    rules.push_back(std::move(rule));
    setRules(std::move(rules));
    setSelectedRule(id);
    m_navigation.setSection(AppSection::rules);
}

void RuleBook::deleteRules(const std::set<Uuid>& ids) {
    // The selection is cleared before the deletion, so it never points at a rule that is gone. Ids
    // that match no rule still lead to a save and an assigned signal.
    if (m_selectedRule && ids.contains(*m_selectedRule))
        setSelectedRule(std::nullopt);
    auto rules = m_rules;
    std::erase_if(rules, [&](const Rule& rule) { return ids.contains(rule.id); });
    setRules(std::move(rules));
}

void RuleBook::updateRule(const Rule& rule) {
    auto rules = m_rules;
    auto found = std::ranges::find(rules, rule.id, &Rule::id);
    if (found == rules.end())
        return;
    *found = rule;
    setRules(std::move(rules));
}

void RuleBook::setSelectedRule(std::optional<Uuid> rule) {
    if (replace(m_selectedRule, std::move(rule)))
        emit selectedRuleChanged();
}

void RuleBook::setImporting(bool importing) {
    if (replace(m_importing, importing))
        emit importingChanged();
}

void RuleBook::setExporting(std::optional<std::vector<Rule>> rules) {
    if (replace(m_exporting, std::move(rules)))
        emit exportingChanged();
}

void RuleBook::setImportMessage(std::optional<std::string> message) {
    if (replace(m_importMessage, std::move(message)))
        emit importMessageChanged();
}

void RuleBook::importRules(const std::filesystem::path& file) {
    std::string name(text::lastPathComponent(file.string()));
    std::error_code error;
    auto bytes = readRulesFile(file, error);
    if (!bytes) {
        setImportMessage(name + " could not be read: " + readFailure(error) + ".");
        return;
    }
    std::optional<std::vector<Rule>> incoming;
    // A JSON error leaves incoming empty and is reported below as not a rules file. A refusal
    // carries its own reason and ends the import here.
    try {
        incoming = RuleFile::decode(*bytes);
    } catch (const json::Error&) {
    } catch (const RuleFile::Refused& refused) {
        setImportMessage("The rules from " + name + " were not added: " + refusalReason(refused) + ".");
        return;
    }
    if (!incoming) {
        setImportMessage(name + " is not a Pelmora rules file.");
        return;
    }

    // Saved by the writer after the changes still waiting, and waited for: the message tells what was
    // kept. A store folder that does not answer in time keeps the rules in memory, to be written once
    // it does.
    auto merged = RuleFile::merge(*incoming, rules());
    bool unanswered = false;
    if (m_saving.store()) {
        auto result = m_saving.saveNow(Written::rules,
                                       [merged](const Store& store) { return store.saveRules(merged); });
        // An empty result means the folder did not answer in time. Otherwise result->error holds
        // the write's own error.
        unanswered = !result;
        // When unanswered, failed is a default error_code, which tests false, so only a real write
        // error stops the import.
        if (auto failed = unanswered ? std::error_code() : result->error) {
            qCWarning(modelLog, "Could not save the rules imported from %s: %s", file.c_str(),
                      failed.message().c_str());
            setImportMessage("The rules from " + name + " were not added: Pelmora could not save them (" +
                             reasonOf(failed) + ").");
            return;
        }
        if (unanswered)
            qCWarning(modelLog, "The store folder did not answer in time to save the rules imported from %s",
                      file.c_str());
    }
    auto before = rules().size();
    // setRules queues another save that the writer keeps retrying. setSavedRules only assigns,
    // because saveNow has already written the rules.
    if (unanswered)
        setRules(std::move(merged));
    else
        setSavedRules(std::move(merged));
    // added is the growth of the list. For example, 5 rules before and 7 after the merge gives 2,
    // and then the last rule in the list is selected.
    auto added = rules().size() - before;
    m_navigation.setSection(AppSection::rules);
    if (added > 0)
        setSelectedRule(rules().back().id);
    std::string message;
    if (added == 0)
        message = "Every rule in " + name + " is already in Pelmora.";
    else if (added == 1)
        message = "Added 1 rule from " + name +
                  ". It starts in Log Only, so it only writes what it would do to Activity.";
    else
        message = "Added " + std::to_string(added) + " rules from " + name +
                  ". They start in Log Only, so they only write what they would do to Activity.";
    // The not-saved sentence is added only when rules were added, since an import that adds
    // nothing has nothing waiting to be written.
    if (unanswered && added > 0)
        message += " Pelmora has not saved " + std::string(added == 1 ? "it" : "them") +
                   " yet: its folder did not answer in time, and it keeps trying.";
    setImportMessage(std::move(message));
}

} // namespace pelmora
