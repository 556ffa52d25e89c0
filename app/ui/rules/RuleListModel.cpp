#include "app/ui/rules/RuleListModel.h"

#include <algorithm>
#include <set>

namespace pelmora {

void RuleListModel::setRows(const std::vector<std::pair<Uuid, RuleRow>>& rows) {
    std::set<Uuid> kept;
    for (const auto& [id, row] : rows)
        kept.insert(id);
    for (int i = static_cast<int>(m_ids.size()) - 1; i >= 0; --i) {
        if (kept.contains(m_ids[static_cast<std::size_t>(i)]))
            continue;
        beginRemoveRows({}, i, i);
        m_ids.erase(m_ids.begin() + i);
        m_rows.erase(m_rows.begin() + i);
        endRemoveRows();
    }

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [id, row] = rows[i];
        int at = static_cast<int>(i);
        if (i < m_ids.size() && m_ids[i] == id) {
            if (m_rows[i] != row) {
                m_rows[i] = row;
                emit dataChanged(index(at), index(at));
            }
            continue;
        }
        auto found = std::find(m_ids.begin() + static_cast<std::ptrdiff_t>(i), m_ids.end(), id);
        if (found != m_ids.end()) {
            int from = static_cast<int>(found - m_ids.begin());
            beginMoveRows({}, from, from, {}, at);
            auto movedRow = m_rows[static_cast<std::size_t>(from)];
            m_ids.erase(found);
            m_rows.erase(m_rows.begin() + from);
            m_ids.insert(m_ids.begin() + at, id);
            m_rows.insert(m_rows.begin() + at, movedRow);
            endMoveRows();
            if (m_rows[i] != row) {
                m_rows[i] = row;
                emit dataChanged(index(at), index(at));
            }
        } else {
            beginInsertRows({}, at, at);
            m_ids.insert(m_ids.begin() + at, id);
            m_rows.insert(m_rows.begin() + at, row);
            endInsertRows();
        }
    }
}

int RuleListModel::rowOf(const Uuid& id) const {
    auto found = std::find(m_ids.begin(), m_ids.end(), id);
    return found == m_ids.end() ? -1 : static_cast<int>(found - m_ids.begin());
}

std::optional<Uuid> RuleListModel::idAt(int row) const {
    if (row < 0 || row >= static_cast<int>(m_ids.size()))
        return std::nullopt;
    return m_ids[static_cast<std::size_t>(row)];
}

int RuleListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant RuleListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    const auto& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return QString::fromStdString(row.name);
    case idRole:
        return QString::fromStdString(m_ids[static_cast<std::size_t>(index.row())].string());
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
