#pragma once

#include "app/ui/common/RefreshOnShow.h"
#include "core/suggestions/Suggestion.h"

#include <QWidget>

#include <map>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QScrollArea;
class QStackedWidget;

namespace pelmora {

class EmptyState;
class Navigation;
class ProcessLines;
class RuleBook;
class SuggestionRow;
class Suggestions;

// The Suggestions section: what the model suggests stopping and the user has not hidden, one group per
// kind, each row with its actions; a subtitle with what they hold together and a button that brings
// back the hidden ones. Rows are kept by suggestion id and updated in place, so a sample neither
// rebuilds the list nor moves it. While hidden it does nothing per sample and catches up when shown.
class SuggestionsView : public QWidget {
    Q_OBJECT

public:
    SuggestionsView(Suggestions& suggestions, ProcessLines& lines, RuleBook& ruleBook, Navigation& navigation,
                    QWidget* parent = nullptr);

    // The rows as listed, top to bottom.
    std::vector<SuggestionRow*> rows() const;
    // The heading of each group listed, top to bottom.
    std::vector<QString> headings() const;
    QString subtitle() const;
    QAction* showHiddenAction() const { return m_showHidden; }
    // Whether the empty state shows instead of the list.
    bool showsEmptyState() const;
    QString emptyTitle() const;

private:
    class KindSection;

    void refresh();

    Suggestions& m_suggestions;
    ProcessLines& m_lines;
    RuleBook& m_ruleBook;
    Navigation& m_navigation;
    RefreshOnShow m_shown{this, [this] { refresh(); }};
    QLabel* m_subtitle;
    QAction* m_showHidden;
    QStackedWidget* m_pages;
    EmptyState* m_empty;
    QScrollArea* m_scroll;
    std::vector<KindSection*> m_sections;
    std::map<std::string, SuggestionRow*> m_rows;
};

} // namespace pelmora
