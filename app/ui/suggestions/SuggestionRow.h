#pragma once

#include "app/ui/common/AppIcons.h"
#include "app/ui/suggestions/SuggestionRows.h"
#include "core/suggestions/Suggestion.h"

#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace pelmora {

class Navigation;
class ProcessLines;
class RuleBook;
class Suggestions;

// One suggestion: its icon, title and evidence, its figure, "Make Rule" when it proposes a rule, and a
// button that carries out its own action with the other actions in its drop-down. The context menu
// holds every action. Acting takes the suggestion out of the list, so a row never waits for the
// outcome.
class SuggestionRow : public QWidget {
    Q_OBJECT

public:
    SuggestionRow(Suggestions& suggestions, ProcessLines& lines, RuleBook& ruleBook, Navigation& navigation,
                  Suggestion suggestion, QWidget* parent = nullptr);

    const Suggestion& suggestion() const { return m_suggestion; }
    // Shows the suggestion's newer figures in place.
    void setSuggestion(Suggestion suggestion);

    // The actions as they stand now, bound to this very suggestion: later figures of it do not change
    // what a menu that is already open acts on. Deleted when it closes.
    QMenu* menu(bool includesPrimary);
    QToolButton* primaryButton() const { return m_primary; }
    // Null while the suggestion proposes no rule.
    QPushButton* makeRuleButton() const;

private:
    void fill(QMenu* menu, bool includesPrimary);
    void perform(SuggestionRows::Item item, const Suggestion& suggestion);
    void makeRule(const Rule& rule);
    void display();

    Suggestions& m_suggestions;
    ProcessLines& m_lines;
    RuleBook& m_ruleBook;
    Navigation& m_navigation;
    AppIcons m_icons;
    Suggestion m_suggestion;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_evidence;
    QLabel* m_figure;
    QPushButton* m_makeRule;
    QToolButton* m_primary;
    QMenu* m_dropDown;
};

} // namespace pelmora
