#pragma once

#include "app/ui/common/KeyedRowsModel.h"
#include "core/store/ActivityEntry.h"

#include <QAbstractTableModel>

#include <vector>

namespace pelmora {

using ActivityRowsModel = KeyedRowsModel<QAbstractTableModel, ActivityEntry, &ActivityEntry::id>;

// The listed activity entries, one row each, keyed by the entry's id.
class ActivityTableModel : public ActivityRowsModel {
    Q_OBJECT

public:
    using ActivityRowsModel::ActivityRowsModel;

    void setEntries(std::vector<ActivityEntry> entries) { applyRows(std::move(entries)); }
    // Entries newer than every row, newest first, go on top; the oldest rows leave.
    void addNewest(std::vector<ActivityEntry> entries) { addTop(std::move(entries)); }
    void removeOldest(std::size_t count) { removeLast(count); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
};

} // namespace pelmora
