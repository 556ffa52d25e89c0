#pragma once

#include "app/model/Navigation.h"
#include "app/model/settings/Settings.h"
#include "app/model/storage/Saving.h"
#include "core/rules/Rule.h"

#include <QObject>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelmora {

// The user's rules, in the user's order, whether they are paused, and the Rules section's own state: the
// selected rule, the importer and the exporter. Every assignment of the rules is saved.
class RuleBook : public QObject {
    Q_OBJECT

public:
    // Adding a rule shows the Rules section.
    RuleBook(Saving& saving, Settings& settings, Navigation& navigation, QObject* parent = nullptr);

    const std::vector<Rule>& rules() const { return m_rules; }
    // Assigns the rules and saves them.
    void setRules(std::vector<Rule> rules);
    // Assigns rules that are saved already, as those read at start or from the store.
    void setSavedRules(std::vector<Rule> rules);

    // Appends the rule, selects it and shows the Rules section.
    void addRule(Rule rule);
    void deleteRules(const std::set<Uuid>& ids);
    // Replaces the rule with the same id where it stands; an unknown id changes nothing.
    void updateRule(const Rule& rule);
    // Adds the new rules of a rules file in Log Only and leaves the result in importMessage.
    void importRules(const std::filesystem::path& file);

    // A setting: the same value as settings() has, saved on every assignment.
    bool rulesPaused() const { return m_settings.rulesPaused(); }
    void setRulesPaused(bool paused) { m_settings.setRulesPaused(paused); }

    const std::optional<Uuid>& selectedRule() const { return m_selectedRule; }
    void setSelectedRule(std::optional<Uuid> rule);
    // The rules-file importer is shown.
    bool importing() const { return m_importing; }
    void setImporting(bool importing);
    // Rules waiting to be exported; a value shows the exporter.
    const std::optional<std::vector<Rule>>& exporting() const { return m_exporting; }
    void setExporting(std::optional<std::vector<Rule>> rules);
    // The result of the last rules import, until it was shown.
    const std::optional<std::string>& importMessage() const { return m_importMessage; }
    void setImportMessage(std::optional<std::string> message);

signals:
    // After every assignment of the rules, changed or not: the backup follows it.
    void assigned();
    void rulesChanged();
    void rulesPausedChanged();
    void selectedRuleChanged();
    void importingChanged();
    void exportingChanged();
    void importMessageChanged();

private:
    void change(std::vector<Rule> rules, bool save);

    Saving& m_saving;
    Settings& m_settings;
    Navigation& m_navigation;
    std::vector<Rule> m_rules;
    std::optional<Uuid> m_selectedRule;
    bool m_importing = false;
    std::optional<std::vector<Rule>> m_exporting;
    std::optional<std::string> m_importMessage;
};

} // namespace pelmora
