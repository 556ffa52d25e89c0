#include "app/ui/processes/ProcessesView.h"
#include "app/model/processes/ProcessControl.h"
#include "app/model/processes/ProcessLines.h"
#include "app/model/settings/Settings.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/common/Columns.h"
#include "app/ui/common/ElidedLabel.h"
#include "app/ui/common/EmptyState.h"
#include "app/ui/common/Fonts.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/Tone.h"
#include "app/ui/common/WidestFigures.h"
#include "app/ui/processes/CellDelegate.h"
#include "app/ui/processes/InspectorView.h"
#include "app/ui/processes/ProcessRows.h"
#include "app/ui/processes/ProcessTable.h"
#include "app/ui/processes/ProcessTableModel.h"
#include "app/ui/processes/RowActions.h"
#include "app/ui/processes/SelectionInspector.h"
#include "app/ui/processes/SystemStrip.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <tuple>

namespace pelmora {

namespace {

// The Name cell: icon, title, then the detail in the secondary colour, shortened as its kind asks.
class NameDelegate : public CellDelegate {
public:
    using CellDelegate::CellDelegate;

    static constexpr int detailGap = 6;
    // The characters of a group's name that its count never takes the room of.
    static constexpr int nameKept = 10;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QString detail = index.data(ProcessTableModel::detailRole).toString();
        if (detail.isEmpty()) {
            CellDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        QString title;
        QRect area = paintWithoutText(painter, item, title);
        bool selected = item.state & QStyle::State_Selected;
        // A group's count stays whole, its name giving up characters first, down to ten of them; where
        // fewer would stand beside it, the count goes, since the name says which group it is. Other details
        // give way to the name.
        bool count = detail.front().isDigit();
        int countRoom = area.width() - texts().width(detail, item.font) - detailGap;
        if (count && countRoom < std::min(texts().width(title, item.font),
                                          texts().width(title.left(nameKept) + QChar(0x2026), item.font)))
            detail.clear();
        int titleRoom = count && !detail.isEmpty() ? countRoom : area.width();
        painter->save();
        painter->setPen(textColor(item));
        texts().draw(*painter, QRect(area.left(), area.top(), titleRoom, area.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title, item.font, Qt::ElideRight);
        QRect rest = area.adjusted(std::min(texts().width(title, item.font), titleRoom) + detailGap, 0, 0, 0);
        if (!detail.isEmpty() && rest.width() > QFontMetrics(item.font).averageCharWidth() * 3) {
            painter->setPen(selected ? item.palette.color(QPalette::HighlightedText)
                                     : toneColor(Tone::secondary, item.palette));
            texts().draw(*painter, rest, Qt::AlignLeft | Qt::AlignVCenter, detail, item.font,
                         elideModeFor(detail));
        }
        painter->restore();
    }
};

constexpr int paneMinimum = 280;
constexpr int paneIdeal = 320;
constexpr int paneMaximum = 420;

// The fonts and style a table is drawn in.
struct TableLook {
    QFont titles;
    QFont cells;
    const QStyle& style;
};

TableLook lookOf(const QTreeView& table) {
    return {table.header()->font(), table.font(), *table.style()};
}

int titleWidth(const TableLook& look, ProcessRows::Column column, bool sorted) {
    return Columns::titleWidth(look.titles, look.style, qs(ProcessRows::title(column)), sorted);
}

// The columns' least widths: their own, widened to their titles and to the widest text their cells can
// hold, so that neither a title nor a figure is ever cut.
ProcessRows::ColumnWidths columnMinimums(const TableLook& look) {
    ProcessRows::ColumnWidths minimums{};
    for (std::size_t i = 0; i < ProcessRows::allColumns.size(); ++i) {
        auto column = ProcessRows::allColumns[i];
        int cells = WidestFigures::width(ProcessRows::widestCells(column), look.cells);
        minimums[i] = std::max({ProcessRows::minimumWidth(column), titleWidth(look, column, false),
                                cells > 0 ? cells + Columns::cellMargins(look.style) : 0});
    }
    return minimums;
}

// The same with room for the sort arrow on the column sorted by.
ProcessRows::ColumnWidths sortedMinimums(const TableLook& look, ProcessRows::ColumnWidths minimums,
                                         int sorted) {
    auto at = static_cast<std::size_t>(sorted);
    minimums[at] = std::max(minimums[at], titleWidth(look, ProcessRows::allColumns[at], true));
    return minimums;
}

// In a narrow window Name still shows its icon and a dozen characters.
int nameLeast(const TableLook& look, int sorted) {
    return std::max(16 + 6 + 12 * QFontMetrics(look.cells).averageCharWidth() +
                        Columns::cellMargins(look.style),
                    titleWidth(look, ProcessRows::Column::name, sorted == 0));
}

// The table's least width with every column in view, whichever it is sorted by, beside a vertical scroll
// bar.
int tableLeastWidth(const TableLook& look) {
    int columns = 0;
    auto unsorted = columnMinimums(look);
    for (int sorted = 0; sorted < static_cast<int>(ProcessRows::allColumns.size()); ++sorted) {
        auto minimums = sortedMinimums(look, unsorted, sorted);
        columns = std::max(columns, std::accumulate(minimums.begin(), minimums.end(), 0));
    }
    return columns + 2 * look.style.pixelMetric(QStyle::PM_DefaultFrameWidth) +
           look.style.pixelMetric(QStyle::PM_ScrollBarExtent);
}

// The least width the table is of use at beside the inspector: Name at its least and the memory whole,
// beside a vertical scroll bar.
int tableUsefulWidth(const TableLook& look) {
    const int memory = static_cast<int>(ProcessRows::Column::memory);
    auto minimums = sortedMinimums(look, columnMinimums(look), memory);
    return nameLeast(look, memory) + minimums[static_cast<std::size_t>(memory)] +
           2 * look.style.pixelMetric(QStyle::PM_DefaultFrameWidth) +
           look.style.pixelMetric(QStyle::PM_ScrollBarExtent);
}

// Narrower than that the table scrolls sideways; it still shows Name at its least.
int tableNarrowest(const TableLook& look) {
    int name = 0;
    for (int sorted = 0; sorted < static_cast<int>(ProcessRows::allColumns.size()); ++sorted)
        name = std::max(name, nameLeast(look, sorted));
    return name + 2 * look.style.pixelMetric(QStyle::PM_DefaultFrameWidth) +
           look.style.pixelMetric(QStyle::PM_ScrollBarExtent);
}

QString menuText(const std::string& label) {
    // A title with an ampersand must not turn into a mnemonic.
    return QString::fromStdString(label).replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

ProcessesView::ProcessesView(ProcessLines& lines, ProcessControl& control, const MachineHistory& machine,
                             RuleBook& rules, UserDesktop& desktop, Navigation& navigation,
                             Settings& settings, QWidget* parent)
    : QWidget(parent), m_lines(lines), m_control(control), m_rules(rules), m_desktop(desktop),
      m_settings(settings), m_grouping(ProcessRows::grouping(settings.grouping())),
      m_sortColumn(static_cast<int>(ProcessRows::Column::memory)), m_search(new QLineEdit(this)),
      m_groupPicker(new QComboBox(this)), m_inspectorButton(new QToolButton(this)),
      m_splitter(new QSplitter(Qt::Horizontal, this)), m_table(new ProcessTable(m_splitter)),
      m_tableModel(new ProcessTableModel(lines.apps(), this)), m_pane(new QStackedWidget),
      m_paneArea(nullptr), m_placeholder(new EmptyState), m_inspector(new InspectorView(lines, control)),
      m_selectionInspector(new SelectionInspector(lines)),
      m_strip(new SystemStrip(lines, machine, navigation, this)) {
    auto* toolbar = makeToolbar();
    setUpTable();
    setUpPane();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(toolbar);
    layout->addWidget(m_splitter, 1);
    layout->addWidget(m_strip);
    connectParts();
}

// The search field, the grouping and the inspector's switch.
QHBoxLayout* ProcessesView::makeToolbar() {
    m_search->setPlaceholderText(qs(ProcessRows::searchPrompt));
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(qs(ProcessRows::searchPrompt));
    m_search->installEventFilter(this);
    for (Grouping grouping : allGroupings)
        m_groupPicker->addItem(qs(label(grouping)));
    m_groupPicker->setAccessibleName(QStringLiteral("Group"));
    m_groupPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_groupPicker->setCurrentIndex(static_cast<int>(m_grouping));
    m_inspectorButton->setText(QStringLiteral("Inspector"));
    m_inspectorButton->setToolTip(QStringLiteral("Inspector"));
    m_inspectorButton->setIcon(AppIcons::themed("view-right-pane"));
    m_inspectorButton->setCheckable(true);
    m_inspectorButton->setChecked(true);

    auto* groupLabel = new QLabel(QStringLiteral("Group"), this);
    groupLabel->setBuddy(m_groupPicker);
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(8, 6, 8, 6);
    // Spacing of its own: it would take the page layout's, which is none.
    toolbar->setSpacing(6);
    toolbar->addWidget(m_search, 1);
    // The label belongs to the picker after it, not to the field before it.
    toolbar->addSpacing(12);
    toolbar->addWidget(groupLabel);
    toolbar->addWidget(m_groupPicker);
    toolbar->addWidget(m_inspectorButton);
    return toolbar;
}

void ProcessesView::setUpTable() {
    m_table->setModel(m_tableModel);
    m_table->setAccessibleName(QStringLiteral("Processes"));
    m_table->setItemDelegate(new CellDelegate(m_table));
    m_table->setItemDelegateForColumn(static_cast<int>(ProcessRows::Column::name), new NameDelegate(m_table));
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setUniformRowHeights(true);
    m_table->setAlternatingRowColors(true);
    m_table->setExpandsOnDoubleClick(false);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->setIconSize(QSize(16, 16));
    QHeaderView* header = m_table->header();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(44);
    header->setSectionsMovable(false);
    // Narrowed, the inspector folds away before a column leaves the view; narrower still, or beside the
    // inspector shown again, the table scrolls sideways.
    m_table->setMinimumWidth(tableNarrowest(lookOf(*m_table)));
    fitColumns();
    m_table->viewport()->installEventFilter(this);
    header->setSortIndicator(m_sortColumn, m_sortDirection);
    m_table->setSortingEnabled(true);
}

// The inspectors beside the table.
void ProcessesView::setUpPane() {
    m_placeholder->setContent(QStringLiteral("edit-select"), QStringLiteral("No Selection"),
                              QStringLiteral("Select a process or group to see its details."));
    m_pane->addWidget(m_placeholder);
    m_pane->addWidget(m_inspector);
    m_pane->addWidget(m_selectionInspector);

    auto* paneArea = new QScrollArea(m_splitter);
    paneArea->setAccessibleName(QStringLiteral("Inspector"));
    paneArea->setWidget(m_pane);
    paneArea->setWidgetResizable(true);
    paneArea->setFrameShape(QFrame::NoFrame);
    paneArea->setMinimumWidth(paneMinimum);
    // The pane's content wraps to its width: it never scrolls sideways.
    paneArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    paneArea->setMaximumWidth(paneMaximum);
    m_paneArea = paneArea;
    m_splitter->addWidget(m_table);
    m_splitter->addWidget(paneArea);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setSizes({800, paneIdeal});
    m_splitter->setChildrenCollapsible(false);
    // The pane is as tall as the page it shows: the placeholder, centred in the height of a long
    // inspector's page, would sit below the view.
    auto fitToPage = [this](int current) {
        for (int i = 0; i < m_pane->count(); ++i) {
            QSizePolicy policy = m_pane->widget(i)->sizePolicy();
            policy.setVerticalPolicy(i == current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
            m_pane->widget(i)->setSizePolicy(policy);
        }
    };
    fitToPage(m_pane->currentIndex());
    connect(m_pane, &QStackedWidget::currentChanged, this, fitToPage);
}

void ProcessesView::connectParts() {
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& typed) {
        m_searchText = typed.toStdString();
        rebuild();
    });
    connect(m_groupPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(allGroupings.size()))
            setGrouping(allGroupings[static_cast<std::size_t>(index)]);
    });
    connect(&m_settings, &Settings::groupingChanged, this,
            [this] { setGrouping(ProcessRows::grouping(m_settings.grouping())); });
    connect(m_inspectorButton, &QToolButton::toggled, this, [this](bool shown) {
        // Beside the inspector the table keeps the room it is of use in, which the splitter then leaves it.
        TableLook look = lookOf(*m_table);
        m_table->setMinimumWidth(shown ? tableUsefulWidth(look) : tableNarrowest(look));
        m_paneArea->setVisible(shown);
        // Sized for what it shows, the pane then goes again where that leaves the table too little.
        if (shown)
            updatePane();
    });
    connect(m_tableModel, &ProcessTableModel::sortRequested, this, &ProcessesView::sortRequested);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ProcessesView::tableSelectionChanged);
    connect(m_table, &QTreeView::doubleClicked, this, [this] { m_inspectorButton->setChecked(true); });
    connect(m_table, &QTreeView::customContextMenuRequested, this, &ProcessesView::openMenu);
    connect(m_inspector, &InspectorView::forceQuitRequested, this,
            [this](const Line& line) { confirmForceQuit({line}, false); });
    connect(m_selectionInspector, &SelectionInspector::forceQuitRequested, this,
            [this] { confirmForceQuit(m_selectionInspector->lines()); });
    m_shown.follow(&m_lines, &ProcessLines::snapshotChanged);
    m_shown.follow(&m_lines, &ProcessLines::selectedLinesChanged, [this] {
        followModelSelection();
        updatePane();
    });
}

ProcessesView::~ProcessesView() = default;

void ProcessesView::find() {
    m_search->setFocus(Qt::ShortcutFocusReason);
    m_search->selectAll();
}

bool ProcessesView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    // Esc in the search field clears the search; in an empty field it is left to the window.
    if (watched == m_search && !m_search->text().isEmpty() &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
        if (event->type() == QEvent::KeyPress)
            m_search->clear();
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ProcessesView::fitColumns() {
    QHeaderView* header = m_table->header();
    TableLook look = lookOf(*m_table);
    auto minimums = sortedMinimums(look, columnMinimums(look), m_sortColumn);
    ProcessRows::ColumnWidths ideals{};
    for (std::size_t i = 0; i < ProcessRows::allColumns.size(); ++i)
        ideals[i] = std::max(ProcessRows::idealWidth(ProcessRows::allColumns[i]), minimums[i]);
    auto widths = ProcessRows::fittedWidths(m_table->viewport()->width(), minimums, ideals,
                                            nameLeast(look, m_sortColumn));
    for (std::size_t i = 0; i < widths.size(); ++i)
        header->resizeSection(static_cast<int>(i), widths[i]);
}

int ProcessesView::leastWidth(const QWidget& window, bool besideInspector) {
    TableLook look{QApplication::font("QHeaderView"), QApplication::font("QTreeView"), *window.style()};
    if (!besideInspector)
        return tableNarrowest(look);
    return tableLeastWidth(look) + window.style()->pixelMetric(QStyle::PM_SplitterWidth) + paneIdeal;
}

int ProcessesView::besideWidth() const {
    return tableLeastWidth(lookOf(*m_table)) + m_splitter->handleWidth() + m_paneArea->minimumWidth();
}

int ProcessesView::roomWidth() const {
    return tableUsefulWidth(lookOf(*m_table)) + m_splitter->handleWidth() + m_paneArea->minimumWidth();
}

void ProcessesView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Each width has one layout: what is shown follows from the width and the button alone.
    setFolded(width() < besideWidth());
    fitPane();
}

void ProcessesView::fitPane() {
    // Where the table would be too narrow beside it, the inspector stays away, whoever asks for it.
    bool room = width() >= roomWidth();
    if (!room)
        m_inspectorButton->setChecked(false);
    m_inspectorButton->setEnabled(room);
}

void ProcessesView::setFolded(bool folded) {
    if (folded == m_folded)
        return;
    m_folded = folded;
    if (folded) {
        m_shownBeside = m_inspectorButton->isChecked();
        m_inspectorButton->setChecked(false);
        return;
    }
    bool shown = m_shownBeside || m_inspectorButton->isChecked();
    m_splitter->setSizes({m_splitter->width() - paneIdeal, paneIdeal});
    m_inspectorButton->setChecked(shown);
}

const std::vector<Line>& ProcessesView::lines() const {
    return m_tableModel->lines();
}

QWidget* ProcessesView::pane() const {
    return m_paneArea;
}

QWidget* ProcessesView::paneContent() const {
    return m_pane->currentWidget();
}

void ProcessesView::rebuild() {
    const Snapshot& snapshot = m_lines.snapshot();
    // Without a search the table shows the lines every view shares.
    auto lines = m_searchText.empty()
                     ? m_lines.lines(m_grouping, m_order)
                     : std::make_shared<const std::vector<Line>>(ProcessRows::lines(
                           snapshot.rows, m_searchText, m_grouping, snapshot.memory.compressionRatio, m_order,
                           m_lines.lineContext()));
    // Rows that go take their selection with them; the model's selection stays as it is.
    m_following = true;
    m_tableModel->apply(std::move(lines), snapshot.date);
    m_following = false;
    followModelSelection();
    updatePane();
}

void ProcessesView::setGrouping(Grouping grouping) {
    if (grouping == m_grouping)
        return;
    m_grouping = grouping;
    {
        QSignalBlocker blocker(m_groupPicker);
        m_groupPicker->setCurrentIndex(static_cast<int>(grouping));
    }
    m_settings.setGrouping(std::string(rawValue(grouping)));
    rebuild();
}

void ProcessesView::sortRequested(int column, Qt::SortOrder order) {
    if (column < 0 || column >= static_cast<int>(ProcessRows::allColumns.size()))
        return;
    auto key = ProcessRows::sortKey(ProcessRows::allColumns[static_cast<std::size_t>(column)]);
    if (!key) {
        // This column does not sort: the header goes back to the order in force.
        QSignalBlocker blocker(m_table->header());
        m_table->header()->setSortIndicator(m_sortColumn, m_sortDirection);
        m_table->header()->viewport()->update();
        return;
    }
    if (column == m_sortColumn && order == m_sortDirection)
        return;
    m_sortColumn = column;
    m_sortDirection = order;
    fitColumns();
    m_order = {{*key, order == Qt::DescendingOrder}};
    rebuild();
}

void ProcessesView::tableSelectionChanged() {
    if (m_following)
        return;
    std::set<std::string> ids;
    for (const auto& index : selectedRows())
        if (const Line* line = m_tableModel->line(index))
            ids.insert(line->id);
    m_lines.setSelectedLines(std::move(ids));
}

namespace {

// The rows' nodes, in the order of their addresses.
std::vector<void*> nodes(const QModelIndexList& rows) {
    std::vector<void*> out;
    out.reserve(static_cast<std::size_t>(rows.size()));
    for (const auto& index : rows)
        out.push_back(index.internalPointer());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

void ProcessesView::followModelSelection() {
    QModelIndexList wanted = m_tableModel->indexes(m_lines.selectedLines());
    bool same = nodes(wanted) == nodes(selectedRows());
    QItemSelection ranges = rowRanges(wanted);
    auto* selection = m_table->selectionModel();
    // A reorder leaves the selection one range per row, and the table looks through every range for each
    // cell it paints: runs of neighbouring rows are gathered again.
    if (same && selection->selection().size() <= ranges.size())
        return;
    // Replacing a selection compares every old range with every new one; starting from none does not,
    // and the current row stays where it was without the table scrolling to it.
    QPersistentModelIndex current = selection->currentIndex();
    {
        QSignalBlocker blocker(selection);
        selection->reset();
        selection->select(ranges, QItemSelectionModel::Select);
        if (current.isValid())
            selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    }
    // Gathering ranges changes nothing on screen.
    if (!same)
        m_table->viewport()->update();
}

QItemSelection ProcessesView::rowRanges(const QModelIndexList& rows) const {
    struct Row {
        void* parent;
        int row;
        QModelIndex index;
    };
    std::vector<Row> sorted;
    sorted.reserve(static_cast<std::size_t>(rows.size()));
    for (const auto& index : rows)
        sorted.push_back({index.parent().internalPointer(), index.row(), index});
    std::sort(sorted.begin(), sorted.end(), [](const Row& a, const Row& b) {
        return std::tie(a.parent, a.row) < std::tie(b.parent, b.row);
    });
    QItemSelection out;
    int last = m_tableModel->columnCount() - 1;
    for (std::size_t first = 0, end = 0; first < sorted.size(); first = end) {
        for (end = first + 1; end < sorted.size() && sorted[end].parent == sorted[first].parent &&
                              sorted[end].row == sorted[first].row + static_cast<int>(end - first);
             ++end) {
        }
        out.append(QItemSelectionRange(sorted[first].index, sorted[end - 1].index.siblingAtColumn(last)));
    }
    return out;
}

QModelIndexList ProcessesView::selectedRows() const {
    // Read from the selection's ranges: QItemSelectionModel::selectedRows() checks each row against every
    // range, which thousands of selected rows make take a good part of a second.
    QModelIndexList out;
    for (const auto& range : m_table->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            out.push_back(m_tableModel->index(row, 0, range.parent()));
    return out;
}

std::vector<Line> ProcessesView::resolved(const std::set<std::string>& ids) const {
    return Line::selected(ids, lines());
}

void ProcessesView::updatePane() {
    // A hidden pane catches up when it is shown again.
    if (!m_inspectorButton->isChecked())
        return;
    auto selected = Line::selectedIn(m_lines.selectedLines(), lines());
    // Lines it no longer shows are let go.
    if (selected.size() < 2 && m_selectionInspector->count() > 0)
        m_selectionInspector->setLines(nullptr, {});
    if (selected.empty()) {
        m_pane->setCurrentWidget(m_placeholder);
    } else if (selected.size() == 1) {
        m_inspector->setLine(*selected.front());
        m_pane->setCurrentWidget(m_inspector);
    } else {
        m_selectionInspector->setLines(m_tableModel->sharedLines(), std::move(selected));
        m_pane->setCurrentWidget(m_selectionInspector);
    }
    // Wide enough for what it shows whole, its figures in the font in use, beside a scroll bar.
    int content = m_pane->currentWidget()->minimumSizeHint().width() + 2 * m_paneArea->frameWidth() +
                  m_paneArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_paneArea);
    m_paneArea->setMinimumWidth(std::clamp(content, paneMinimum, paneMaximum));
    // Not yet shown, the view has no width of its own to judge by.
    if (isVisible())
        fitPane();
}

QMenu* ProcessesView::menuFor(const std::set<std::string>& ids) {
    auto* menu = new QMenu(this);
    auto chosen = resolved(ids);
    if (chosen.empty())
        return menu;
    const Line& first = chosen.front();
    bool one = chosen.size() == 1;
    bool isApp = one && m_control.isApp(first);
    const ProcRow* row = one ? ProcessRows::rowOf(first, m_lines.snapshot().rows) : nullptr;
    auto spared = ProcessRows::spareProtected(chosen, m_lines.snapshot().rows, m_lines.snapshot().protection);
    for (const auto& item : ProcessRows::rowMenu(chosen, spared, isApp, row)) {
        if (item.action == ProcessRows::Action::divider) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(menuText(item.label));
        if (item.action == ProcessRows::Action::leftAlone) {
            action->setEnabled(false);
            continue;
        }
        connect(action, &QAction::triggered, this, [this, kind = item.action, chosen] {
            if (kind == ProcessRows::Action::forceQuit)
                confirmForceQuit(chosen);
            else
                RowActions::perform(m_lines, m_control, m_rules, m_desktop, kind, chosen.front());
        });
    }
    return menu;
}

void ProcessesView::openMenu(const QPoint& position) {
    QModelIndex index = m_table->indexAt(position);
    const Line* line = m_tableModel->line(index);
    if (!line)
        return;
    std::set<std::string> ids;
    if (m_table->selectionModel()->isRowSelected(index.row(), index.parent())) {
        for (const auto& selected : selectedRows())
            if (const Line* chosen = m_tableModel->line(selected))
                ids.insert(chosen->id);
    } else {
        ids.insert(line->id);
    }
    QMenu* menu = menuFor(ids);
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_table->viewport()->mapToGlobal(position));
}

void ProcessesView::confirmForceQuit(const std::vector<Line>& lines, bool clearSelection) {
    if (lines.empty())
        return;
    if (m_confirmation)
        m_confirmation->reject();
    auto spared = ProcessRows::spareProtected(lines, m_lines.snapshot().rows, m_lines.snapshot().protection);
    if (spared.lines.empty())
        return;
    auto question = ProcessRows::forceQuitQuestion(spared);
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    setPlainMessage(*box, qs(question.title), qs(question.message));
    QPushButton* force = box->addButton(QStringLiteral("Force Quit"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    m_confirmation = box;
    connect(box, &QMessageBox::finished, this, [this, box, force, clearSelection, pending = spared.lines] {
        if (m_confirmation == box)
            m_confirmation = nullptr;
        if (box->clickedButton() != force)
            return;
        m_control.forceQuit(pending);
        if (clearSelection)
            m_lines.setSelectedLines({});
    });
    box->open();
}

} // namespace pelmora
