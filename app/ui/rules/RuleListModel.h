#pragma once

#include "app/ui/rules/RuleRows.h"
#include "core/store/Uuid.h"

#include <QAbstractListModel>

#include <optional>
#include <utility>
#include <vector>

namespace pelmora {

// The rows of the rules list, keyed by rule id: a change inserts, removes, moves or updates rows one by
// one, so that the view keeps its selection and scroll position.
class RuleListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { idRole = Qt::UserRole, summaryRole, statusRole, dueRole, modeRole, onRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(const std::vector<std::pair<Uuid, RuleRow>>& rows);

    // -1 for an id that has no row.
    int rowOf(const Uuid& id) const;
    std::optional<Uuid> idAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<Uuid> m_ids;
    std::vector<RuleRow> m_rows;
};

} // namespace pelmora
