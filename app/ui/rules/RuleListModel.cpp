#include "app/ui/rules/RuleListModel.h"

#include <algorithm>

namespace pelmora {

int RuleListModel::rowOf(const Uuid& id) const {
    auto found = std::find_if(rows().begin(), rows().end(), [&](const auto& row) { return row.first == id; });
    return found == rows().end() ? -1 : static_cast<int>(found - rows().begin());
}

std::optional<Uuid> RuleListModel::idAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows().size()))
        return std::nullopt;
    return rows()[static_cast<std::size_t>(row)].first;
}

int RuleListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows().size());
}

QVariant RuleListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows().size()))
        return {};
    const auto& [id, row] = rows()[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(row.name);
    case Qt::AccessibleTextRole: {
        // All the row shows, in the order it is read: name, mode, what the rule does, what it matches now.
        std::string read = row.name + ", " + row.mode + ", " + row.summary;
        if (row.status)
            read += ", " + *row.status;
        return QString::fromStdString(read);
    }
    case idRole:
        return QString::fromStdString(id.string());
    case summaryRole:
        return QString::fromStdString(row.summary);
    case statusRole:
        return row.status ? QString::fromStdString(*row.status) : QString();
    case dueRole:
        return row.due;
    case modeRole:
        return QString::fromStdString(row.mode);
    case onRole:
        return row.on;
    default:
        return {};
    }
}

} // namespace pelmora
