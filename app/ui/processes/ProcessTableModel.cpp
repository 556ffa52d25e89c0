#include "app/ui/processes/ProcessTableModel.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/common/KeyedRowsModel.h"
#include "app/ui/common/Tone.h"
#include "app/ui/processes/ProcessRows.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace pelmora {

struct ProcessTableModel::Node {
    // Points into the model's current lines; its children are the nodes below, not line->children.
    const Line* line = nullptr;
    Node* parent = nullptr;
    int row = 0;
    std::vector<std::unique_ptr<Node>> children;

    void renumber() {
        for (std::size_t i = 0; i < children.size(); ++i)
            children[i]->row = static_cast<int>(i);
    }
};

struct ProcessTableModel::Pending {
    // Parents whose children must take this order.
    std::vector<std::pair<Node*, std::vector<Node*>>> orders;
    std::vector<Node*> changed;
};

namespace {

constexpr int columns = static_cast<int>(ProcessRows::allColumns.size());

// What a row shows, apart from the durations that move with the sample's date.
bool sameCells(const Line& a, const Line& b) {
    return a.title == b.title && a.detail == b.detail && a.bundlePath == b.bundlePath &&
           a.memory == b.memory && a.inRAM == b.inRAM && a.compressed == b.compressed && a.cpu == b.cpu &&
           a.unusedSince == b.unusedSince && a.started == b.started &&
           a.children.has_value() == b.children.has_value() &&
           (a.pids.empty() ? b.pids.empty() : !b.pids.empty() && a.pids.front() == b.pids.front());
}

} // namespace

ProcessTableModel::ProcessTableModel(std::shared_ptr<AppResolver> apps, QObject* parent)
    : QAbstractItemModel(parent), m_icons(std::move(apps)), m_root(std::make_unique<Node>()),
      m_lines(std::make_shared<const std::vector<Line>>()) {}

ProcessTableModel::~ProcessTableModel() = default;

void ProcessTableModel::apply(std::shared_ptr<const std::vector<Line>> lines, Date now) {
    // The old lines stay alive until every node points into the new ones.
    auto old = std::move(m_lines);
    m_lines = std::move(lines);
    bool moved = !(m_now == now);
    m_now = now;

    Pending pending;
    applyLevel(*m_root, m_lines.get(), pending);

    if (!pending.orders.empty()) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        QModelIndexList from = persistentIndexList();
        std::vector<std::pair<Node*, int>> held;
        held.reserve(static_cast<std::size_t>(from.size()));
        for (const auto& index : from)
            held.emplace_back(nodeOf(index), index.column());
        for (auto& [parent, order] : pending.orders) {
            std::vector<std::unique_ptr<Node>> sorted;
            sorted.reserve(order.size());
            for (Node* node : order)
                sorted.push_back(std::move(parent->children[static_cast<std::size_t>(node->row)]));
            parent->children = std::move(sorted);
            parent->renumber();
        }
        QModelIndexList to;
        to.reserve(from.size());
        for (auto& [node, column] : held)
            to.push_back(node ? indexOf(*node, column) : QModelIndex());
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // One signal per parent, over the rows that changed.
    std::unordered_map<Node*, std::pair<int, int>> spans;
    for (Node* node : pending.changed) {
        auto [span, fresh] = spans.try_emplace(node->parent, node->row, node->row);
        if (!fresh) {
            span->second.first = std::min(span->second.first, node->row);
            span->second.second = std::max(span->second.second, node->row);
        }
    }
    for (auto& [parent, span] : spans) {
        QModelIndex parentIndex = parent == m_root.get() ? QModelIndex() : indexOf(*parent);
        emit dataChanged(index(span.first, 0, parentIndex), index(span.second, columns - 1, parentIndex));
    }
    if (moved) {
        // Durations are measured to the sample's date, so every one of them may read differently now.
        std::vector<Node*> parents{m_root.get()};
        while (!parents.empty()) {
            Node* parent = parents.back();
            parents.pop_back();
            if (parent->children.empty())
                continue;
            QModelIndex parentIndex = parent == m_root.get() ? QModelIndex() : indexOf(*parent);
            emit dataChanged(index(0, static_cast<int>(ProcessRows::Column::unusedFor), parentIndex),
                             index(static_cast<int>(parent->children.size()) - 1,
                                   static_cast<int>(ProcessRows::Column::runningFor), parentIndex),
                             {Qt::DisplayRole});
            for (auto& child : parent->children)
                if (!child->children.empty())
                    parents.push_back(child.get());
        }
    }
}

void ProcessTableModel::applyLevel(Node& parent, const std::vector<Line>* lines, Pending& pending) {
    static const std::vector<Line> none;
    const std::vector<Line>& wanted = lines ? *lines : none;
    auto& kids = parent.children;
    QModelIndex parentIndex = &parent == m_root.get() ? QModelIndex() : indexOf(parent);

    std::unordered_map<std::string_view, std::size_t> position;
    position.reserve(wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i)
        position.try_emplace(wanted[i].id, i);

    // Each wanted line takes the first row with its id; every other row goes.
    std::vector<Node*> byWanted(wanted.size(), nullptr);
    std::vector<char> keep(kids.size(), 0);
    for (std::size_t i = 0; i < kids.size(); ++i) {
        auto found = position.find(kids[i]->line->id);
        if (found != position.end() && !byWanted[found->second]) {
            byWanted[found->second] = kids[i].get();
            keep[i] = 1;
        }
    }
    KeyedRows::removeRuns(keep, [&](int first, int last) {
        beginRemoveRows(parentIndex, first, last);
        kids.erase(kids.begin() + first, kids.begin() + last + 1);
        parent.renumber();
        endRemoveRows();
    });

    // The rows that stay take their new lines; their own children follow the same way.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        Node* node = byWanted[i];
        if (!node)
            continue;
        if (!sameCells(*node->line, wanted[i]))
            pending.changed.push_back(node);
        node->line = &wanted[i];
        applyLevel(*node, wanted[i].children ? &*wanted[i].children : nullptr, pending);
    }

    // New rows go at the end, then take their places with the others.
    auto fresh = static_cast<int>(std::count(byWanted.begin(), byWanted.end(), nullptr));
    if (fresh > 0) {
        int first = static_cast<int>(kids.size());
        beginInsertRows(parentIndex, first, first + fresh - 1);
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (byWanted[i])
                continue;
            auto node = std::make_unique<Node>();
            node->line = &wanted[i];
            node->parent = &parent;
            node->row = static_cast<int>(kids.size());
            byWanted[i] = node.get();
            kids.push_back(std::move(node));
        }
        endInsertRows();
        for (std::size_t i = 0; i < wanted.size(); ++i)
            if (byWanted[i]->row >= first && wanted[i].children)
                applyLevel(*byWanted[i], &*wanted[i].children, pending);
    }

    for (std::size_t i = 0; i < byWanted.size(); ++i)
        if (byWanted[i]->row != static_cast<int>(i)) {
            pending.orders.emplace_back(&parent, std::move(byWanted));
            break;
        }
}

const Line* ProcessTableModel::line(const QModelIndex& index) const {
    Node* node = nodeOf(index);
    return node ? node->line : nullptr;
}

QModelIndexList ProcessTableModel::indexes(const std::set<std::string>& ids) const {
    QModelIndexList out;
    if (ids.empty())
        return out;
    std::vector<const Node*> stack{m_root.get()};
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        if (node != m_root.get() && ids.contains(node->line->id))
            out.push_back(indexOf(*node));
        for (const auto& child : node->children)
            stack.push_back(child.get());
    }
    return out;
}

QModelIndex ProcessTableModel::indexOf(const Node& node, int column) const {
    return createIndex(node.row, column, const_cast<Node*>(&node));
}

ProcessTableModel::Node* ProcessTableModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() && index.model() == this ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex ProcessTableModel::index(int row, int column, const QModelIndex& parent) const {
    Node* node = parent.isValid() ? nodeOf(parent) : m_root.get();
    if (!node || row < 0 || column < 0 || column >= columns || row >= static_cast<int>(node->children.size()))
        return {};
    return indexOf(*node->children[static_cast<std::size_t>(row)], column);
}

QModelIndex ProcessTableModel::parent(const QModelIndex& child) const {
    Node* node = nodeOf(child);
    if (!node || !node->parent || node->parent == m_root.get())
        return {};
    return indexOf(*node->parent);
}

int ProcessTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0)
        return 0;
    Node* node = parent.isValid() ? nodeOf(parent) : m_root.get();
    return node ? static_cast<int>(node->children.size()) : 0;
}

int ProcessTableModel::columnCount(const QModelIndex&) const {
    return columns;
}

QVariant ProcessTableModel::data(const QModelIndex& index, int role) const {
    const Line* line = this->line(index);
    if (!line)
        return {};
    auto column = ProcessRows::allColumns[static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(ProcessRows::cell(*line, column, m_now));
    case Qt::AccessibleTextRole:
        // The name is read with what is drawn under it, a group's count of processes.
        if (column == ProcessRows::Column::name && line->detail)
            return QString::fromStdString(ProcessRows::cell(*line, column, m_now) + ", " + *line->detail);
        return {};
    case Qt::ToolTipRole: {
        auto help = ProcessRows::help(column);
        if (!help.empty())
            return QString::fromUtf8(help.data(), static_cast<qsizetype>(help.size()));
        return {};
    }
    case Qt::TextAlignmentRole:
        return column == ProcessRows::Column::name ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (column == ProcessRows::Column::pid)
            return toneColor(Tone::secondary, QGuiApplication::palette());
        return {};
    case Qt::DecorationRole:
        if (column == ProcessRows::Column::name && line->bundlePath)
            return m_icons.icon(*line->bundlePath);
        return {};
    case idRole:
        return QString::fromStdString(line->id);
    case detailRole:
        return line->detail ? QVariant(QString::fromStdString(*line->detail)) : QVariant();
    default:
        return {};
    }
}

QVariant ProcessTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns)
        return {};
    auto column = ProcessRows::allColumns[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) {
        auto title = ProcessRows::title(column);
        return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    }
    if (role == Qt::TextAlignmentRole)
        return column == ProcessRows::Column::name ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags ProcessTableModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void ProcessTableModel::sort(int column, Qt::SortOrder order) {
    emit sortRequested(column, order);
}

} // namespace pelmora
