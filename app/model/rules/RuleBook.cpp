#include "app/model/rules/RuleBook.h"
#include "app/model/Changed.h"

#include <algorithm>
#include <utility>

namespace pelmora {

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
    auto id = rule.id;
    auto rules = m_rules;
    rules.push_back(std::move(rule));
    setRules(std::move(rules));
    setSelectedRule(id);
    m_navigation.setSection(AppSection::rules);
}

void RuleBook::deleteRules(const std::set<Uuid>& ids) {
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

} // namespace pelmora
