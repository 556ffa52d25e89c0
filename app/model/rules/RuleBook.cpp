#include "app/model/rules/RuleBook.h"
#include "app/model/Changed.h"

#include <utility>

namespace pelmora {

RuleBook::RuleBook(Saving& saving, Settings& settings, QObject* parent)
    : QObject(parent), m_saving(saving), m_settings(settings) {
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
