#include "app/model/AppModel.h"
#include "app/model/Logging.h"
#include "app/model/RulesFileRead.h"
#include "core/store/RuleFile.h"
#include "core/text/Text.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace pelmora {

void AppModel::addRule(Rule rule) {
    auto id = rule.id;
    auto rules = m_rules;
    rules.push_back(std::move(rule));
    setRules(std::move(rules));
    setSelectedRule(id);
    setSection(AppSection::rules);
}

void AppModel::deleteRules(const std::set<Uuid>& ids) {
    if (m_selectedRule && ids.contains(*m_selectedRule))
        setSelectedRule(std::nullopt);
    auto rules = m_rules;
    std::erase_if(rules, [&](const Rule& rule) { return ids.contains(rule.id); });
    setRules(std::move(rules));
}

void AppModel::updateRule(const Rule& rule) {
    auto rules = m_rules;
    auto found = std::find_if(rules.begin(), rules.end(), [&](const Rule& r) { return r.id == rule.id; });
    if (found == rules.end())
        return;
    *found = rule;
    setRules(std::move(rules));
}

namespace {

// The error as the end of a sentence.
std::string reasonOf(std::error_code error) {
    std::string reason = error.message();
    if (!reason.empty())
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

std::string readFailure(std::error_code error) {
    // What the reader gives for a FIFO, a device or a socket.
    return error == std::errc::invalid_argument ? "not a regular file" : reasonOf(error);
}

} // namespace

void AppModel::importRules(const std::filesystem::path& file) {
    std::string name(text::lastPathComponent(file.string()));
    std::error_code error;
    auto bytes = readRulesFile(file, error);
    if (!bytes) {
        setImportMessage(name + " could not be read: " + readFailure(error) + ".");
        return;
    }
    std::optional<std::vector<Rule>> incoming;
    try {
        incoming = RuleFile::decode(*bytes);
    } catch (const json::Error&) {
    }
    if (!incoming) {
        setImportMessage(name + " is not a Pelmora rules file.");
        return;
    }

    // Saved by the writer after the changes still waiting, and waited for: the message tells what was
    // kept.
    auto merged = RuleFile::merge(*incoming, m_rules);
    if (m_store) {
        Store::Saved saved;
        m_writes.postSoon("", [&saved, &merged, store = *m_store] { saved = store.saveRules(merged); });
        m_writes.flush();
        if (saved.keptAside)
            keptAside("rules", *saved.keptAside);
        if (auto failed = saved.error) {
            qCWarning(modelLog, "Could not save the rules imported from %s: %s", file.c_str(),
                      failed.message().c_str());
            setImportMessage("The rules from " + name + " were not added: Pelmora could not save them (" +
                             reasonOf(failed) + ").");
            return;
        }
        setSaveError(std::nullopt);
    }
    auto before = m_rules.size();
    changeRules(std::move(merged), false);
    auto added = m_rules.size() - before;
    setSection(AppSection::rules);
    if (added > 0)
        setSelectedRule(m_rules.back().id);
    if (added == 0)
        setImportMessage("Every rule in " + name + " is already in Pelmora.");
    else if (added == 1)
        setImportMessage("Added 1 rule from " + name +
                         ". It starts in Log Only, so it only writes what it would do to Activity.");
    else
        setImportMessage("Added " + std::to_string(added) + " rules from " + name +
                         ". They start in Log Only, so they only write what they would do to Activity.");
}

void AppModel::restoreFromICloud() {
    auto file = iCloudBackupURL();
    if (!file)
        return;
    std::error_code error;
    auto bytes = readRulesFile(*file, error);
    if (!bytes) {
        setBackupError("Could not restore: " + error.message());
        return;
    }
    std::vector<Rule> rules;
    try {
        rules = RuleFile::decode(*bytes);
    } catch (const json::Error& e) {
        setBackupError("Could not restore: " + e.localizedDescription());
        return;
    }
    setSelectedRule(std::nullopt);
    setRules(std::move(rules));
    setBackupError(std::nullopt);
}

} // namespace pelmora
