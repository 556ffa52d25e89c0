#pragma once

#include "app/model/processes/TargetKind.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/common/RefreshOnShow.h"
#include "core/rules/Rule.h"

#include <QDialog>

#include <optional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace pelmora {

class MachineHistory;
class ProcessLines;
class RuleBook;
class UserDesktop;

// Adds one rule: the user picks an app, a command or AI agent sessions among what runs now, or types
// part of a command line, reads the rule that will be made and adds it, switched on in Log Only. Shown
// window-modal with open(); Escape cancels, Return adds. The lists follow each new sample and keep the
// chosen row by its id.
class NewRuleSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 540;
    static constexpr int sheetHeight = 480;

    // Opens on that kind; nothing chosen, nothing typed, the agent toggle off.
    NewRuleSheet(RuleBook& ruleBook, ProcessLines& lines, MachineHistory& machine, UserDesktop& desktop,
                 TargetKind kind, QWidget* parent = nullptr);

    TargetKind kind() const { return m_kind; }
    // Another kind forgets the chosen row and the typed text.
    void setKind(TargetKind kind);
    // What "Add Rule" adds now; none while nothing is chosen.
    const std::optional<Rule>& rule() const { return m_rule; }

private:
    // The parts of the sheet, as the constructor puts them together.
    QWidget* makeKinds(TargetKind kind);
    QWidget* makeAgents();
    QWidget* makeAbout();
    QHBoxLayout* makeButtons();

    void refresh();
    void chooseRow();
    void addRule();
    bool daemonFolderExists() const;

    RuleBook& m_ruleBook;
    ProcessLines& m_lines;
    MachineHistory& m_machine;
    UserDesktop& m_desktop;
    AppIcons m_icons;
    TargetKind m_kind;
    // The id of the chosen row; kept while that row is gone for a while.
    std::optional<std::string> m_selection;
    std::optional<Rule> m_rule;
    // Added once: a second Return before the sheet is gone adds nothing.
    bool m_added = false;
    RefreshOnShow m_shown{this, [this] { refresh(); }};

    QButtonGroup* m_kinds;
    QListWidget* m_list;
    QLineEdit* m_typed;
    // Over the list shown, and its name to a screen reader.
    QLabel* m_listHeader;
    QStackedWidget* m_agents;
    QListWidget* m_agentList;
    QCheckBox* m_onlyWithoutPrompt;
    QLabel* m_name;
    QLabel* m_description;
    QPushButton* m_add;
};

} // namespace pelmora
