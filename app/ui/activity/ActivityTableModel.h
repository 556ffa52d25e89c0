#pragma once

#include "core/store/ActivityEntry.h"

#include <QAbstractTableModel>

#include <vector>

namespace pelmora {

// The listed activity entries, one row each, keyed by the entry's id: a new list inserts and removes
// rows and never resets the table, unless the entries that stay changed their order.
class ActivityTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void setEntries(std::vector<ActivityEntry> entries);
    const std::vector<ActivityEntry>& entries() const { return m_entries; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<ActivityEntry> m_entries;
};

} // namespace pelmora
