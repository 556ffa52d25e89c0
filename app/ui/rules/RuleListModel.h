#pragma once

#include "app/ui/common/KeyedRowsModel.h"
#include "app/ui/rules/RuleRows.h"
#include "core/store/Uuid.h"

#include <QAbstractListModel>

#include <optional>
#include <utility>
#include <vector>

namespace pelmora {

using RuleRowsModel =
    KeyedRowsModel<QAbstractListModel, std::pair<Uuid, RuleRow>, &std::pair<Uuid, RuleRow>::first>;

// The rows of the rules list, keyed by rule id.
class RuleListModel : public RuleRowsModel {
    Q_OBJECT

public:
    enum Role { idRole = Qt::UserRole, summaryRole, statusRole, dueRole, modeRole, onRole };

    using RuleRowsModel::RuleRowsModel;

    void setRows(std::vector<std::pair<Uuid, RuleRow>> rows) { applyRows(std::move(rows)); }

    // -1 for an id that has no row.
    int rowOf(const Uuid& id) const;
    std::optional<Uuid> idAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

} // namespace pelmora
