#pragma once

#include "app/ui/common/RefreshOnShow.h"
#include "core/rules/Rule.h"

#include <QWidget>

#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pelmora {

class MachineHistory;
class ProcessLines;
class RuleBook;
class UserDesktop;
class MatchesSection;

// The form of one rule: every control writes into the model's rule with that id at once, and the model
// saves it. Opening it writes nothing. A new sample updates the live parts (the running apps, what the
// rule matches) and never a field being edited; the form follows changes of the rule made elsewhere.
// Another rule gets another editor.
class RuleEditor : public QWidget {
    Q_OBJECT

public:
    RuleEditor(RuleBook& ruleBook, ProcessLines& lines, MachineHistory& machine, UserDesktop& desktop,
               Uuid rule, QWidget* parent = nullptr);

    const Uuid& ruleID() const { return m_id; }

private:
    // The sections of the form, top to bottom, and what their controls write.
    QWidget* makeBasics(QWidget* parent);
    QWidget* makeTarget(QWidget* parent);
    QWidget* makeConditions(QWidget* parent);
    QWidget* makeRemoval(QWidget* parent);
    void connectBasicsAndTarget();
    void connectConditions();

    // The rule in the model's list; none once it is gone.
    const Rule* rule() const;
    // Writes the changed rule through the model, when the change changed anything.
    void edit(const std::function<void(Rule&)>& change);

    void refresh();
    // The parts that follow the latest sample.
    void refreshLive();
    void refreshApps(const Rule& rule);
    void refreshPromptToggle(const Rule& rule);
    bool daemonFolderExists() const;

    void chooseKind(int index);

    RuleBook& m_ruleBook;
    ProcessLines& m_lines;
    MachineHistory& m_machine;
    UserDesktop& m_desktop;
    Uuid m_id;
    RefreshOnShow m_shown{this, [this] { refresh(); }};

    QLineEdit* m_name;
    QButtonGroup* m_mode;
    QLabel* m_modeFooter;
    // The forms of the three boxes, whose fields start at one x.
    std::vector<QFormLayout*> m_forms;
    QFormLayout* m_targetForm;
    QComboBox* m_kind;
    QComboBox* m_app;
    QLineEdit* m_patterns;
    // Under the patterns: the desktop session's own processes they name.
    QLabel* m_sessionNote;
    QCheckBox* m_prompt;
    QLabel* m_targetFooter;
    QComboBox* m_unused;
    QComboBox* m_memory;
    QCheckBox* m_tight;
    QComboBox* m_action;
    QLabel* m_conditionFooter;
    MatchesSection* m_matches;
    QPushButton* m_delete;
};

} // namespace pelmora
