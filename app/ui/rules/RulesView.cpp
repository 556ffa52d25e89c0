/*
 * Builds the Rules section: a toolbar, a list of rules drawn by a custom delegate, and a stacked
 * detail pane that shows either an empty state or one editor for the selected rule. The rule book
 * owns the rules and the selection. The view mirrors them into the list model and writes user
 * selections back, with m_syncing keeping its own updates from echoing to the book. refresh
 * rebuilds the rows, then the list selection, then the detail pane, in that order because the
 * selection is located by the rows' positions.
 */
#include "app/ui/rules/RulesView.h"

#include "app/model/desktop/UserDesktop.h"
#include "app/model/history/MachineHistory.h"
#include "app/model/processes/ProcessLines.h"
#include "app/model/rules/RuleBook.h"
#include "app/model/rules/RuleStatus.h"
#include "app/ui/common/Accessibility.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/common/EmptyState.h"
#include "app/ui/common/Fonts.h"
#include "app/ui/common/Tone.h"
#include "app/ui/rules/NewRuleSheet.h"
#include "app/ui/rules/RuleEditor.h"
#include "app/ui/rules/RuleListModel.h"
#include "app/ui/rules/RuleLook.h"
#include "app/ui/rules/RuleRows.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace pelmora {

namespace {

// Vertical padding above a row's first line and below its last.
constexpr int rowPadding = 4;
constexpr int lineGap = 2;
// Least widths of the list and of the detail pane; leastWidth adds them to the splitter handle's
// width.
constexpr int listLeast = 200;
constexpr int detailLeast = 380;

// A rule's row: its name, its summary dimmed and, when it matches something, its status, in orange
// when a match is past the rule's limits, each wrapped to the width; its mode at the trailing edge, or
// under the name in a narrow list, green only when on.
class RuleRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The style draws the background and selection from a copy with its text cleared, so only
        // the delegate's own lines appear.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

        bool selected = option.state & QStyle::State_Selected;
        // The copied palette's WindowText takes the highlighted text color on a selected row and
        // the normal text color otherwise; each line's color is chosen from this palette.
        QPalette palette = option.palette;
        palette.setColor(QPalette::WindowText,
                         palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QFontMetrics& metrics = option.fontMetrics;
        QString mode = index.data(RuleListModel::modeRole).toString();
        // beside and width come from the same helpers sizeHint uses, so the painted lines fit the
        // height it reserved.
        bool beside = modeBeside(option.rect.width(), metrics, mode);
        int width = textWidth(option.rect.width(), metrics, mode);
        int top = option.rect.top() + rowPadding;
        int left = option.rect.left() + margin;
        Tone modeTone = index.data(RuleListModel::onRole).toBool() ? Tone::green : Tone::secondary;

        painter->save();
        if (beside) {
            painter->setPen(rowToneColor(modeTone, palette, selected));
            // The mode is right-aligned on the first line, one margin in from the row's right
            // edge.
            painter->drawText(QRect(option.rect.right() - margin - metrics.horizontalAdvance(mode), top,
                                    metrics.horizontalAdvance(mode), metrics.height()),
                              Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, mode);
        }
        auto shown = lines(index);
        // Too narrow for the mode beside the name, it takes the line under it.
        if (!beside)
            shown.insert(shown.begin() + 1, {mode, modeTone});
        for (const auto& [text, tone] : shown) {
            int height = textHeight(metrics, width, text);
            painter->setPen(rowToneColor(tone, palette, selected));
            painter->drawText(QRect(left, top, width, height),
                              Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
            // Each line advances by its wrapped height plus the gap, matching sizeHint's sum.
            top += height + lineGap;
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        int rowWidth = option.rect.width();
        // Uses the viewport's width rather than the option's, so the hint follows the list's
        // current width, including when its scroll bar comes or goes.
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
            rowWidth = view->viewport()->width();
        const QFontMetrics& metrics = option.fontMetrics;
        QString mode = index.data(RuleListModel::modeRole).toString();
        int width = textWidth(rowWidth, metrics, mode);
        // Starts with both paddings minus one gap, because each line below adds a gap and the last
        // one's is not needed. Example: three single lines of height 16 give 8 - 2 + 3 × 18 = 60.
        int height = 2 * rowPadding - lineGap;
        for (const auto& line : lines(index))
            height += textHeight(metrics, width, line.first) + lineGap;
        if (!modeBeside(rowWidth, metrics, mode))
            height += textHeight(metrics, width, mode) + lineGap;
        return {rowWidth, height};
    }

private:
    static constexpr int margin = 8;

    static std::vector<std::pair<QString, Tone>> lines(const QModelIndex& index) {
        std::vector<std::pair<QString, Tone>> shown{
            {index.data(Qt::DisplayRole).toString(), Tone::primary},
            {index.data(RuleListModel::summaryRole).toString(), Tone::secondary}};
        if (QString status = index.data(RuleListModel::statusRole).toString(); !status.isEmpty())
            shown.emplace_back(status,
                               index.data(RuleListModel::dueRole).toBool() ? Tone::orange : Tone::secondary);
        return shown;
    }
    // Beside the texts the mode leaves them room for a dozen characters a line, or it goes under the name.
    static bool modeBeside(int rowWidth, const QFontMetrics& metrics, const QString& mode) {
        // Example: a 300-pixel row with a 60-pixel mode leaves 300 - 24 - 60 = 216 pixels. With an
        // average character of 7 pixels the minimum is 84, so the mode stays beside the texts.
        return rowWidth - 3 * margin - metrics.horizontalAdvance(mode) >= 12 * metrics.averageCharWidth();
    }
    static int textWidth(int rowWidth, const QFontMetrics& metrics, const QString& mode) {
        if (!modeBeside(rowWidth, metrics, mode))
            return std::max(1, rowWidth - 2 * margin);
        return rowWidth - 3 * margin - metrics.horizontalAdvance(mode);
    }
    static int textHeight(const QFontMetrics& metrics, int width, const QString& text) {
        // The very tall box lets wrapped text report its full height, and an empty text still
        // takes one line.
        return std::max(metrics.height(),
                        metrics.boundingRect(QRect(0, 0, width, 100'000), Qt::TextWordWrap, text).height());
    }
};

QWidget* emptyState(QWidget* parent, const std::function<void()>& add) {
    auto* page = new EmptyState(parent);
    page->setContent(
        QStringLiteral("preferences-other"), QStringLiteral("No Rule Selected"),
        QStringLiteral("Rules stop or restart processes that sit unused or grow too large. A new "
                       "rule only logs what it would do until you turn it on."));
    QPushButton* button = page->addButton(QStringLiteral("Add Rule…"));
    button->setObjectName(QStringLiteral("addRuleEmpty"));
    // The button's click runs the caller's add action; page is the connection's context, so the
    // connection ends when the page is deleted.
    QObject::connect(button, &QPushButton::clicked, page, add);
    return page;
}

} // namespace

RulesView::RulesView(RuleBook& ruleBook, ProcessLines& lines, MachineHistory& machine, UserDesktop& desktop,
                     QWidget* parent)
    : QWidget(parent), m_ruleBook(ruleBook), m_lines(lines), m_machine(machine), m_desktop(desktop) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* toolbar = new QToolBar(this);
    Accessibility::setUpToolBar(toolbar, QStringLiteral("Rules"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* share = new QToolButton(toolbar);
    share->setObjectName(QStringLiteral("shareRules"));
    share->setText(QStringLiteral("Share Rules"));
    share->setIcon(AppIcons::themed("document-send"));
    share->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    share->setPopupMode(QToolButton::InstantPopup);
    auto* shareMenu = new QMenu(share);
    // Import and export only set requests on the rule book; the rules to export are read when the
    // action fires.
    shareMenu->addAction(QStringLiteral("Import Rules…"), this, [this] { m_ruleBook.setImporting(true); });
    m_exportAll = shareMenu->addAction(QStringLiteral("Export Rules…"), this,
                                       [this] { m_ruleBook.setExporting(m_ruleBook.rules()); });
    share->setMenu(shareMenu);
    // The expanding spacer pushes Share Rules and Add Rule to the trailing edge.
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    toolbar->addWidget(share);
    auto* add = toolbar->addAction(AppIcons::themed("list-add"), QStringLiteral("Add Rule"), this,
                                   [this] { openNewRuleSheet(); });
    add->setObjectName(QStringLiteral("addRule"));
    column->addWidget(toolbar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    m_rows = new RuleListModel(this);
    m_list = new QListView(split);
    m_list->setObjectName(QStringLiteral("rules"));
    m_list->setAccessibleName(QStringLiteral("Rules"));
    m_list->setModel(m_rows);
    // The delegate's parent is the list, which deletes it.
    m_list->setItemDelegate(new RuleRowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMinimumWidth(listLeast);
    m_list->setMaximumWidth(440);
    // A custom context menu lets the right-clicked row decide which rules the menu acts on.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Rows wrap their texts to the list's width, also when its scroll bar comes or goes: a list that
    // flows down lays its rows out again only when its height changes. It never scrolls sideways.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list's filter catches the Delete key; the viewport's filter catches the resizes that
    // make rows wrap again.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    m_detail = new QStackedWidget(split);
    m_detail->setMinimumWidth(detailLeast);
    // The empty state's button opens the same sheet as the toolbar's Add Rule.
    m_empty = emptyState(m_detail, [this] { openNewRuleSheet(); });
    m_detail->addWidget(m_empty);
    split->addWidget(m_list);
    split->addWidget(m_detail);
    // Extra width goes to the detail pane; the list keeps its own size, up to 440 pixels.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({320, 600});
    column->addWidget(split, 1);

    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RulesView::selectionChosen);
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        std::set<Uuid> ids;
        // A click away from any row leaves the set empty, so the menu's actions then act on no
        // rule.
        if (auto id = m_rows->idAt(m_list->indexAt(at).row()))
            ids.insert(*id);
        contextMenu(ids)->popup(m_list->viewport()->mapToGlobal(at));
    });
    m_shown.follow(&m_ruleBook, &RuleBook::rulesChanged);
    m_shown.follow(&m_ruleBook, &RuleBook::selectedRuleChanged);
    // Snapshot and memory-tight changes rebuild only the rows, whose statuses depend on the world
    // and its time; the selection and the detail pane do not change with samples.
    m_shown.follow(&m_lines, &ProcessLines::snapshotChanged, [this] { refreshRows(); });
    m_shown.follow(&m_machine, &MachineHistory::memoryTightChanged, [this] { refreshRows(); });

    // Fills the list and the detail pane once, so they are correct before the first show.
    refresh();
}

NewRuleSheet* RulesView::openNewRuleSheet(TargetKind kind) {
    // Only one sheet exists at a time: the open one is returned and kind is ignored. m_sheet is a
    // QPointer, so it turns null once the sheet closes and deletes itself.
    if (m_sheet)
        return m_sheet;
    m_sheet = new NewRuleSheet(m_ruleBook, m_lines, m_machine, m_desktop, kind, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
    return m_sheet;
}

int RulesView::leastWidth(const QWidget& window) {
    // The splitter handle's width comes from the window's own style, so the total matches that
    // window's layout.
    return listLeast + window.style()->pixelMetric(QStyle::PM_SplitterWidth, nullptr, &window) + detailLeast;
}

NewRuleSheet* RulesView::newRuleSheet() const {
    return m_sheet;
}

RuleEditor* RulesView::editor() const {
    return m_editor;
}

QMenu* RulesView::contextMenu(const std::set<Uuid>& ids) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The ids are captured by value, and the rules are looked up when Export is chosen: they come
    // out in the book's order, and ids no longer present are skipped.
    menu->addAction(QStringLiteral("Export…"), this, [this, ids] {
        std::vector<Rule> chosen;
        for (const auto& rule : m_ruleBook.rules())
            if (ids.contains(rule.id))
                chosen.push_back(rule);
        m_ruleBook.setExporting(std::move(chosen));
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete"), this, [this, ids] { m_ruleBook.deleteRules(ids); });
    return menu;
}

bool RulesView::eventFilter(QObject* watched, QEvent* event) {
    // Only a width change lays the rows out again, since row heights depend on width through
    // sizeHint; a height-only resize is left alone.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize &&
        static_cast<QResizeEvent*>(event)->size().width() !=
            static_cast<QResizeEvent*>(event)->oldSize().width())
        m_list->doItemsLayout();
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Delete)) {
            if (auto selected = m_ruleBook.selectedRule())
                m_ruleBook.deleteRules({*selected});
            // Delete is consumed even when no rule is selected, so the list never sees it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RulesView::refresh() {
    refreshRows();
    refreshSelection();
    showDetail();
}

void RulesView::refreshRows() {
    World world = m_lines.world();
    Date now = m_lines.snapshot().date;
    std::vector<std::pair<Uuid, RuleRow>> rows;
    for (const auto& rule : m_ruleBook.rules())
        rows.emplace_back(rule.id, RuleRow::of(rule, RuleStatus(rule, world, now)));
    // Resetting the model can change the list's selection; the flag stops selectionChosen from
    // writing that change back to the book.
    m_syncing = true;
    m_rows->setRows(std::move(rows));
    m_syncing = false;
    // Export Rules is disabled while there is no rule to export.
    m_exportAll->setEnabled(!m_ruleBook.rules().empty());
}

void RulesView::refreshSelection() {
    const auto& selected = m_ruleBook.selectedRule();
    // A selection not found among the rows gives a negative row, which clears the list's
    // selection.
    int row = selected ? m_rows->rowOf(*selected) : -1;
    auto current = m_list->selectionModel()->selectedIndexes();
    // Skips the work when the list already selects exactly that row, so nothing is selected again
    // and nothing scrolls.
    if (current.size() == 1 && current.first().row() == row)
        return;
    m_syncing = true;
    if (row < 0)
        m_list->selectionModel()->clearSelection();
    else
        m_list->selectionModel()->setCurrentIndex(m_rows->index(row), QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
    // Brings the selected row into view after the flag is cleared.
    if (row >= 0)
        m_list->scrollTo(m_rows->index(row));
}

void RulesView::selectionChosen() {
    if (m_syncing)
        return;
    // With single selection at most one row is selected; an empty selection clears the book's
    // selected rule.
    auto selected = m_list->selectionModel()->selectedIndexes();
    std::optional<Uuid> id;
    if (!selected.isEmpty())
        id = m_rows->idAt(selected.first().row());
    m_ruleBook.setSelectedRule(id);
}

void RulesView::showDetail() {
    const auto& selected = m_ruleBook.selectedRule();
    const auto& rules = m_ruleBook.rules();
    // A selection naming a rule that is no longer in the book counts as not listed, and the empty
    // state shows.
    bool listed = selected && std::any_of(rules.begin(), rules.end(),
                                          [&](const Rule& rule) { return rule.id == *selected; });
    // An editor for another rule, or one left with nothing listed, is discarded; an editor still
    // on the selected rule is kept along with its state.
    if (m_editor && (!listed || m_editor->ruleID() != *selected)) {
        m_detail->removeWidget(m_editor);
        m_editor->hide();
        // Hidden at once and deleted later by the event loop; the QPointer is cleared here, so the
        // checks below see no editor.
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    if (!listed) {
        m_detail->setCurrentWidget(m_empty);
        return;
    }
    if (!m_editor) {
        // A new editor for the selected rule becomes a page of the stack.
        m_editor = new RuleEditor(m_ruleBook, m_lines, m_machine, m_desktop, *selected, m_detail);
        m_detail->addWidget(m_editor);
    }
    m_detail->setCurrentWidget(m_editor);
}

} // namespace pelmora
