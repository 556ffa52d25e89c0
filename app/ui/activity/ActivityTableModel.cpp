#include "app/ui/activity/ActivityTableModel.h"

#include "app/ui/activity/ActivityRows.h"
#include "app/ui/common/Tone.h"

#include <QApplication>
#include <QPalette>

#include <unordered_set>

namespace pelmora {

namespace {

using ActivityRows::Column;

Column columnAt(int index) {
    return ActivityRows::columns[static_cast<std::size_t>(index)];
}

} // namespace

void ActivityTableModel::setEntries(std::vector<ActivityEntry> entries) {
    std::unordered_set<Uuid> kept;
    for (const auto& entry : entries)
        kept.insert(entry.id);
    for (int row = static_cast<int>(m_entries.size()) - 1; row >= 0; --row)
        if (!kept.contains(m_entries[static_cast<std::size_t>(row)].id)) {
            beginRemoveRows({}, row, row);
            m_entries.erase(m_entries.begin() + row);
            endRemoveRows();
        }

    std::unordered_set<Uuid> present;
    for (const auto& entry : m_entries)
        present.insert(entry.id);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i < m_entries.size() && m_entries[i].id == entries[i].id) {
            if (m_entries[i] != entries[i]) {
                m_entries[i] = entries[i];
                emit dataChanged(index(static_cast<int>(i), 0),
                                 index(static_cast<int>(i), columnCount() - 1));
            }
            continue;
        }
        if (present.contains(entries[i].id)) {
            // Entries that stay came in another order: nothing to keep.
            beginResetModel();
            m_entries = std::move(entries);
            endResetModel();
            return;
        }
        int row = static_cast<int>(i);
        beginInsertRows({}, row, row);
        m_entries.insert(m_entries.begin() + row, entries[i]);
        endInsertRows();
    }
}

int ActivityTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int ActivityTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(ActivityRows::columns.size());
}

QVariant ActivityTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const auto& entry = m_entries[static_cast<std::size_t>(index.row())];
    Column column = columnAt(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(ActivityRows::text(entry, column));
    case Qt::ForegroundRole:
        if (ActivityRows::dimmed(entry, column)) {
            return toneColor(Tone::secondary, QApplication::palette());
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column == Column::memory)
            return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
        return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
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
    if (role == Qt::TextAlignmentRole && columnAt(section) == Column::memory)
        return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

// Rows are read, not chosen.
Qt::ItemFlags ActivityTableModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace pelmora
