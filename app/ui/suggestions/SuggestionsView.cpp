/*
 * Shows the visible suggestions grouped by kind, or an empty state when there are none. The
 * constructor builds one hidden KindSection per kind up front in the kinds' order, a toolbar with
 * the subtitle and Show Hidden, and a stacked widget that switches between the empty state and a
 * scroll area. refresh rebuilds from Suggestions::visible and keeps rows in m_rows by suggestion
 * id, so an updated suggestion keeps its widget and any menu open on it; new ids get new rows and
 * rows whose ids are gone are deleted. m_shown follows three signals that call for a refresh.
 */
#include "app/ui/suggestions/SuggestionsView.h"

#include "app/model/Navigation.h"
#include "app/model/processes/ProcessLines.h"
#include "app/model/rules/RuleBook.h"
#include "app/model/suggestions/SuggestionKinds.h"
#include "app/model/suggestions/Suggestions.h"
#include "app/ui/common/Accessibility.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/common/EmptyState.h"
#include "app/ui/common/Fonts.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/Tone.h"
#include "app/ui/suggestions/SuggestionRow.h"
#include "app/ui/suggestions/SuggestionRows.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace pelmora {

// One kind's group: its heading, its rows and the explanation below them.
class SuggestionsView::KindSection : public QWidget {
public:
    KindSection(Suggestion::Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
        auto* column = new QVBoxLayout(this);
        // The bottom margin of 12 separates one group from the next.
        column->setContentsMargins(0, 0, 0, 12);
        column->setSpacing(4);
        m_heading = plainLabel(qs(SuggestionKinds::heading(kind)), this);
        m_heading->setFont(Fonts::headline(m_heading->font()));
        column->addWidget(m_heading);
        // The rows sit in their own layout between heading and explanation, so the explanation
        // stays below however many rows there are.
        m_rowsLayout = new QVBoxLayout;
        m_rowsLayout->setSpacing(0);
        column->addLayout(m_rowsLayout);
        auto* explanation = plainLabel(qs(SuggestionRows::explanation(kind)), this);
        explanation->setWordWrap(true);
        setTone(explanation, Tone::secondary);
        column->addWidget(explanation);
    }

    Suggestion::Kind kind() const { return m_kind; }
    QString heading() const { return m_heading->text(); }
    const std::vector<SuggestionRow*>& rows() const { return m_rows; }

    // Lays the rows out in this order; rows already in place stay where they are.
    void setRows(std::vector<SuggestionRow*> rows) {
        // An unchanged order skips the relayout that refresh would otherwise cause every time.
        if (rows == m_rows)
            return;
        // removeWidget neither deletes nor reparents, so rows stay children of this section while
        // they are added back in the new order.
        for (auto* row : m_rows)
            m_rowsLayout->removeWidget(row);
        for (auto* row : rows)
            m_rowsLayout->addWidget(row);
        m_rows = std::move(rows);
    }

private:
    Suggestion::Kind m_kind;
    QLabel* m_heading;
    QVBoxLayout* m_rowsLayout;
    std::vector<SuggestionRow*> m_rows;
};

SuggestionsView::SuggestionsView(Suggestions& suggestions, ProcessLines& lines, RuleBook& ruleBook,
                                 Navigation& navigation, QWidget* parent)
    : QWidget(parent), m_suggestions(suggestions), m_lines(lines), m_ruleBook(ruleBook),
      m_navigation(navigation) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* toolbar = new QToolBar(this);
    Accessibility::setUpToolBar(toolbar, QStringLiteral("Suggestions"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_subtitle = plainLabel({}, toolbar);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setContentsMargins(8, 0, 8, 0);
    setTone(m_subtitle, Tone::secondary);
    toolbar->addWidget(m_subtitle);
    // The expanding spacer pushes Show Hidden to the toolbar's far edge.
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    m_showHidden =
        toolbar->addAction(AppIcons::themed("view-visible"), QStringLiteral("Show Hidden Suggestions"), this,
                           [this] { m_suggestions.setHidden({}); });
    m_showHidden->setToolTip(QStringLiteral("Show suggestions you snoozed or ignored"));
    column->addWidget(toolbar);

    m_pages = new QStackedWidget(this);
    m_empty = new EmptyState(m_pages);
    m_empty->setContent(
        QStringLiteral("emblem-ok-symbolic"), QStringLiteral("Nothing to Suggest"),
        QStringLiteral("Pelmora looks for idle simulators left booted, dev servers left running after their "
                       "terminal closed, processes that keep growing, a second copy of the same dev server, "
                       "processes that keep the CPU busy in the background, and idle apps holding memory. "
                       "Growth shows up after two hours of watching."));
    m_pages->addWidget(m_empty);

    m_scroll = new QScrollArea(m_pages);
    m_scroll->setObjectName(QStringLiteral("suggestions"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(m_scroll);
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(16, 12, 16, 12);
    for (auto kind : SuggestionKinds::allCases) {
        auto* section = new KindSection(kind, content);
        // Every section starts hidden; refresh shows only those that have a group.
        section->hide();
        sections->addWidget(section);
        m_sections.push_back(section);
    }
    // The stretch keeps the sections at the top when they do not fill the page.
    sections->addStretch();
    m_scroll->setWidget(content);
    m_pages->addWidget(m_scroll);
    column->addWidget(m_pages, 1);

    m_shown.follow(&m_suggestions, &Suggestions::changed);
    m_shown.follow(&m_suggestions, &Suggestions::hiddenChanged);
    // A hiding runs out at a sample's date.
    m_shown.follow(&m_lines, &ProcessLines::snapshotChanged);

    // Filled once here so the view is correct before its first showing.
    refresh();
}

// Collects rows only from visible sections, in section order and then row order.
std::vector<SuggestionRow*> SuggestionsView::rows() const {
    std::vector<SuggestionRow*> out;
    for (const auto* section : m_sections)
        if (!section->isHidden())
            out.insert(out.end(), section->rows().begin(), section->rows().end());
    return out;
}

std::vector<QString> SuggestionsView::headings() const {
    std::vector<QString> out;
    for (const auto* section : m_sections)
        if (!section->isHidden())
            out.push_back(section->heading());
    return out;
}

QString SuggestionsView::subtitle() const {
    return m_subtitle->text();
}

bool SuggestionsView::showsEmptyState() const {
    return m_pages->currentWidget() == m_empty;
}

QString SuggestionsView::emptyTitle() const {
    return m_empty->title();
}

void SuggestionsView::refresh() {
    // A copy of the list, so groups and the moves below do not touch the model.
    auto visible = m_suggestions.visible();
    m_subtitle->setText(qs(SuggestionRows::subtitle(visible)));
    // Show Hidden is disabled while nothing is hidden.
    m_showHidden->setEnabled(!m_suggestions.hidden().empty());
    // The cast gives both branches the type QWidget*.
    m_pages->setCurrentWidget(visible.empty() ? m_empty : static_cast<QWidget*>(m_scroll));

    auto groups = SuggestionRows::groups(visible);
    // Collects id to row for the rows kept on this pass and becomes m_rows at the end.
    std::map<std::string, SuggestionRow*> kept;
    for (auto* section : m_sections) {
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& g) { return g.kind == section->kind(); });
        std::vector<SuggestionRow*> rows;
        if (group != groups.end())
            for (auto& suggestion : group->suggestions) {
                SuggestionRow* row = nullptr;
                // A reused row is taken out of m_rows, so after the loop m_rows holds only rows
                // whose suggestion is gone.
                if (auto found = m_rows.find(suggestion.id); found != m_rows.end()) {
                    row = found->second;
                    m_rows.erase(found);
                    // setSuggestion redraws only when the suggestion differs.
                    row->setSuggestion(std::move(suggestion));
                } else {
                    // New rows are children of their section, so they are deleted with it.
                    row = new SuggestionRow(m_suggestions, m_lines, m_ruleBook, m_navigation, suggestion,
                                            section);
                }
                kept[row->suggestion().id] = row;
                rows.push_back(row);
            }
        section->setRows(std::move(rows));
        section->setVisible(group != groups.end());
    }
    // A row may be gone from inside its own button's click.
    for (auto& [id, row] : m_rows) {
        // Hiding removes the row from view at once, while deleteLater waits for the event loop, so
        // a row whose click caused this refresh is not destroyed while its slot still runs.
        row->hide();
        row->deleteLater();
    }
    // m_rows now holds exactly the rows on display.
    m_rows = std::move(kept);
}

} // namespace pelmora
