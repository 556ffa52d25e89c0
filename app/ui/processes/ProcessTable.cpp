#include "app/ui/processes/ProcessTable.h"

#include <QAccessible>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace pelmora {

bool ProcessTable::Drawn::sameFrame(const Drawn& other) const {
    return size == other.size && vertical == other.vertical && horizontal == other.horizontal &&
           columnWidths == other.columnWidths && focused == other.focused && enabled == other.enabled;
}

void ProcessTable::setModel(QAbstractItemModel* model) {
    m_drawn.reset();
    QTreeView::setModel(model);
}

void ProcessTable::reset() {
    m_drawn.reset();
    QTreeView::reset();
}

bool ProcessTable::narrow() const {
    return m_drawn && !QAccessible::isActive() && !isColumnHidden(0);
}

ProcessTable::Drawn ProcessTable::inSight() const {
    Drawn out;
    out.size = viewport()->size();
    out.vertical = verticalScrollBar()->value();
    out.horizontal = horizontalScrollBar()->value();
    for (int column = 0; column < header()->count(); ++column)
        out.columnWidths.push_back(isColumnHidden(column) ? -1 : columnWidth(column));
    out.focused = hasFocus();
    out.enabled = isEnabled();
    if (!model() || !selectionModel())
        return out;
    const QModelIndex current = currentIndex();
    QModelIndex index = indexAt(QPoint(0, 0)).siblingAtColumn(0);
    if (!index.isValid())
        return out;
    // Rows of one height follow one another at that height, found without a search of the tree.
    const QRect first = visualRect(index);
    const bool uniform = uniformRowHeights();
    // The rows in sight by their parent: their row there and their place in sight.
    std::unordered_multimap<const void*, std::pair<int, std::size_t>> byParent;
    for (int row = 0; index.isValid(); ++row) {
        Row shown;
        QRect place =
            uniform ? QRect(0, first.top() + row * first.height(), 1, first.height()) : visualRect(index);
        shown.place = QRect(0, place.top(), 1, place.height());
        if (shown.place.top() >= out.size.height())
            break;
        shown.line = index.internalPointer();
        shown.expanded = isExpanded(index);
        shown.children = model()->hasChildren(index);
        shown.siblingsBelow = index.row() + 1 < model()->rowCount(index.parent());
        shown.current = current.isValid() && current.row() == index.row() &&
                        current.internalPointer() == index.internalPointer();
        out.rows.push_back(shown);
        byParent.emplace(index.parent().internalPointer(), std::pair(index.row(), out.rows.size() - 1));
        index = uniform ? indexAt(QPoint(0, shown.place.bottom() + 1)).siblingAtColumn(0) : indexBelow(index);
    }
    // The selection is read once for every row in sight: it may hold many ranges after a reorder.
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        auto [from, to] = byParent.equal_range(range.parent().internalPointer());
        for (auto row = from; row != to; ++row)
            if (row->second.first >= range.top() && row->second.first <= range.bottom())
                out.rows[row->second.second].selected = true;
    }
    return out;
}

std::vector<int> ProcessTable::heading() const {
    std::vector<int> out{header()->offset(), header()->sortIndicatorSection(),
                         static_cast<int>(header()->sortIndicatorOrder())};
    for (int column = 0; column < header()->count(); ++column)
        out.push_back(isColumnHidden(column) ? -1 : columnWidth(column));
    return out;
}

void ProcessTable::doItemsLayout() {
    QWidget* heads = header()->viewport();
    if (!narrow() || !viewport()->updatesEnabled() || !heads->updatesEnabled()) {
        QTreeView::doItemsLayout();
        return;
    }
    // The tree view asks for the whole viewport and the whole header here; what reads differently is
    // asked for after.
    std::vector<int> headed = heading();
    viewport()->setAttribute(Qt::WA_UpdatesDisabled, true);
    heads->setAttribute(Qt::WA_UpdatesDisabled, true);
    QTreeView::doItemsLayout();
    heads->setAttribute(Qt::WA_UpdatesDisabled, false);
    viewport()->setAttribute(Qt::WA_UpdatesDisabled, false);
    if (heading() != headed)
        heads->update();
    repaintMoved();
}

void ProcessTable::repaintMoved() {
    Drawn now = inSight();
    if (!m_drawn->sameFrame(now)) {
        viewport()->update();
        return;
    }
    const auto& was = m_drawn->rows;
    const int width = viewport()->width();
    QRegion dirty;
    std::size_t both = std::min(was.size(), now.rows.size());
    for (std::size_t i = 0; i < both; ++i)
        if (!(was[i] == now.rows[i]))
            dirty += QRect(0, std::min(was[i].place.top(), now.rows[i].place.top()), width,
                           std::max(was[i].place.bottom(), now.rows[i].place.bottom()) -
                               std::min(was[i].place.top(), now.rows[i].place.top()) + 1);
    if (was.size() != now.rows.size()) {
        // Rows in sight came or went at the end: from there down everything reads differently.
        const Row& first = both < now.rows.size() ? now.rows[both] : was[both];
        dirty += QRect(0, first.place.top(), width, viewport()->height() - first.place.top());
    }
    if (!dirty.isEmpty())
        viewport()->update(dirty);
}

void ProcessTable::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles) {
    if (!narrow()) {
        QTreeView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // A change of order may have come just before: it is painted first, against what was drawn. The tree
    // view drops a change while that layout is pending, counting on it to paint everything, which the
    // narrowed layout does not.
    executeDelayedItemsLayout();
    // A name may change a row's height or the mark of its children: the tree view sees to those.
    if (topLeft == bottomRight || topLeft.column() == 0) {
        QTreeView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    if (QModelIndex parent = topLeft.parent(); parent.isValid() && !isExpanded(parent))
        return;
    // The columns' cells in sight; a sample moves the figures of nearly every row.
    int left = INT_MAX;
    int right = INT_MIN;
    for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
        if (isColumnHidden(column))
            continue;
        left = std::min(left, columnViewportPosition(column));
        right = std::max(right, columnViewportPosition(column) + columnWidth(column));
    }
    if (left < right)
        viewport()->update(QRect(left, 0, right - left, viewport()->height()));
}

void ProcessTable::rowsInserted(const QModelIndex& parent, int start, int end) {
    m_drawn.reset();
    QTreeView::rowsInserted(parent, start, end);
}

void ProcessTable::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    m_drawn.reset();
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

void ProcessTable::paintEvent(QPaintEvent* event) {
    const QRegion& region = event->region();
    if (region.rectCount() > 1 && !isAnimated()) {
        executeDelayedItemsLayout();
        QPainter painter(viewport());
        // Given a region of several pieces the tree view paints every row they touch whole; each piece is
        // painted on its own instead, its columns only, and nothing twice.
        for (const QRect& piece : region) {
            painter.save();
            painter.setClipRect(piece, Qt::IntersectClip);
            drawTree(&painter, QRegion(piece));
            painter.restore();
        }
    } else {
        QTreeView::paintEvent(event);
    }
    m_drawn = inSight();
}

} // namespace pelmora
