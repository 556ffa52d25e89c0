#include "app/model/AppModel.h"
#include "app/model/RulesFileRead.h"
#include "core/store/RuleFile.h"
#include "core/text/Text.h"

#include <algorithm>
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

void AppModel::importRules(const std::filesystem::path& file) {
    std::string name(text::lastPathComponent(file.string()));
    std::error_code error;
    std::optional<std::vector<Rule>> incoming;
    if (auto bytes = readRulesFile(file, error)) {
        try {
            incoming = RuleFile::decode(*bytes);
        } catch (const json::Error&) {
        }
    }
    if (!incoming) {
        setImportMessage(name + " is not a Pelmora rules file.");
        return;
    }

    auto before = m_rules.size();
    setRules(RuleFile::merge(*incoming, m_rules));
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
