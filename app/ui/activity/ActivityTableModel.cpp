/*
 * Serves the listed activity entries to a Qt table view, one row per entry and one column per
 * ActivityRows column. Rows come from the keyed-rows base through rows(), and a column index maps
 * to the enum by its position in ActivityRows::columns. Each cell's text, dimming and alignment
 * come from ActivityRows, and the header titles take the same alignment as their cells.
 */
#include "app/ui/activity/ActivityTableModel.h"

#include "app/ui/activity/ActivityRows.h"
#include "app/ui/common/Tone.h"

#include <QApplication>
#include <QPalette>

namespace pelmora {

namespace {

using ActivityRows::Column;

// Expects an index from 0 to columns.size() - 1; both callers check it against columnCount first,
// because the array lookup itself does no check.
Column columnAt(int index) {
    return ActivityRows::columns[static_cast<std::size_t>(index)];
}

// Memory figures sit flush right so their digits line up; every other column sits left, and all
// are centred vertically.
int alignment(Column column) {
    return static_cast<int>((column == Column::memory ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

} // namespace

int ActivityTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows().size());
}

int ActivityTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(ActivityRows::columns.size());
}

QVariant ActivityTableModel::data(const QModelIndex& index, int role) const {
    // An invalid or out-of-range index yields an empty QVariant, which the view reads as no data.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const auto& entry = rows()[static_cast<std::size_t>(index.row())];
    Column column = columnAt(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(ActivityRows::text(entry, column));
    case Qt::ForegroundRole:
        if (ActivityRows::dimmed(entry, column)) {
            // Uses the application palette as it is now. A cell that is not dimmed returns an
            // empty value so the view keeps its default colour.
            return toneColor(Tone::secondary, QApplication::palette());
        }
        return {};
    case Qt::TextAlignmentRole:
        return alignment(column);
    default:
        return {};
    }
}

QVariant ActivityTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole) {
        auto title = ActivityRows::title(columnAt(section));
        return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    }
    // Each title stands over its column's cells.
    if (role == Qt::TextAlignmentRole)
        return alignment(columnAt(section));
    return {};
}

// Rows are read, not chosen.
Qt::ItemFlags ActivityTableModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace pelmora
