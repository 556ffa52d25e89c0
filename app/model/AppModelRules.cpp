/*
 * Imports rules from a file chosen by the user. importRules reads and decodes the file and merges
 * the incoming rules with the current ones. While a store is open it saves the merged list through
 * the writer and waits for the save. The outcome sets exactly one import message, which says what
 * was added, refused or not yet saved.
 */
#include "app/model/AppModel.h"
#include "app/model/Logging.h"
#include "app/model/RulesFileRead.h"
#include "core/store/RuleFile.h"
#include "core/text/Text.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace pelmora {

namespace {

// The error as the end of a sentence.
std::string reasonOf(std::error_code error) {
    // Lowercases only the first character, so "Permission denied" reads as "permission denied"
    // mid-sentence.
    std::string reason = error.message();
    if (!reason.empty())
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

} // namespace

void AppModel::importRules(const std::filesystem::path& file) {
    std::string name(text::lastPathComponent(file.string()));
    std::error_code error;
    auto bytes = readRulesFile(file, error);
    if (!bytes) {
        m_ruleBook.setImportMessage(name + " could not be read: " + readFailure(error) + ".");
        return;
    }
    std::optional<std::vector<Rule>> incoming;
    // A JSON error leaves incoming empty and is reported as not a rules file; a refusal reports
    // its reason instead.
    try {
        incoming = RuleFile::decode(*bytes);
    } catch (const json::Error&) {
    } catch (const RuleFile::Refused& refused) {
        m_ruleBook.setImportMessage("The rules from " + name + " were not added: " + refusalReason(refused) +
                                    ".");
        return;
    }
    if (!incoming) {
        m_ruleBook.setImportMessage(name + " is not a Pelmora rules file.");
        return;
    }

    // Saved by the writer after the changes still waiting, and waited for: the message tells what was
    // kept. A store folder that does not answer in time keeps the rules in memory, to be written once
    // it does.
    auto merged = RuleFile::merge(*incoming, m_ruleBook.rules());
    // saveNow returning nothing means the store folder did not answer within the limit.
    bool unanswered = false;
    if (m_saving.store()) {
        auto result = m_saving.saveNow(Written::rules,
                                       [merged](const Store& store) { return store.saveRules(merged); });
        unanswered = !result;
        // When unanswered, the error code is empty and tests false, so only a real save error
        // takes this branch.
        if (auto failed = unanswered ? std::error_code() : result->error) {
            qCWarning(modelLog, "Could not save the rules imported from %s: %s", file.c_str(),
                      failed.message().c_str());
            m_ruleBook.setImportMessage("The rules from " + name +
                                        " were not added: Pelmora could not save them (" + reasonOf(failed) +
                                        ").");
            return;
        }
        if (unanswered)
            qCWarning(modelLog, "The store folder did not answer in time to save the rules imported from %s",
                      file.c_str());
    }
    // added is the growth of the list, so incoming rules dropped by the merge count as already
    // present; for example, 5 rules before and 7 after gives 2.
    auto before = m_ruleBook.rules().size();
    // Unsaved rules are kept only in memory; saved ones are recorded as saved.
    if (unanswered)
        m_ruleBook.setRules(std::move(merged));
    else
        m_ruleBook.setSavedRules(std::move(merged));
    auto added = m_ruleBook.rules().size() - before;
    m_navigation.setSection(AppSection::rules);
    // Selects the rule at the end of the merged list.
    if (added > 0)
        m_ruleBook.setSelectedRule(m_ruleBook.rules().back().id);
    std::string message;
    if (added == 0)
        message = "Every rule in " + name + " is already in Pelmora.";
    else if (added == 1)
        message = "Added 1 rule from " + name +
                  ". It starts in Log Only, so it only writes what it would do to Activity.";
    else
        message = "Added " + std::to_string(added) + " rules from " + name +
                  ". They start in Log Only, so they only write what they would do to Activity.";
    // The not-yet-saved note is added only when something was added.
    if (unanswered && added > 0)
        message += " Pelmora has not saved " + std::string(added == 1 ? "it" : "them") +
                   " yet: its folder did not answer in time, and it keeps trying.";
    m_ruleBook.setImportMessage(std::move(message));
}

} // namespace pelmora
