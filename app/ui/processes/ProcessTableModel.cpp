/*
 * Keeps a Qt item model's tree of nodes in step with each new list of lines, so that a view sees
 * as little change as it can. `apply` walks the tree level by level. At each level it matches rows
 * to lines by id, removes the rows no longer wanted and appends the new ones. It then moves rows
 * into their order in one layout change and signals the changed cells once per parent. Nodes point
 * into the shared vector held in `m_lines`, so that vector must outlive them. `data` and
 * `headerData` turn a node's line into texts through ProcessRows, with durations measured to
 * `m_now`, and `sort` only passes the request on.
 */
#include "app/ui/processes/ProcessTableModel.h"
#include "app/model/text/Format.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/common/KeyedRowsModel.h"
#include "app/ui/common/Tone.h"
#include "app/ui/processes/ProcessRows.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <bit>
#include <string_view>
#include <unordered_map>

namespace pelmora {

// One row of the tree; the root has no line and stands for the invalid index. Every index this
// model makes carries its node as the internal pointer.
struct ProcessTableModel::Node {
    // Points into the model's current lines; its children are the nodes below, not line->children.
    const Line* line = nullptr;
    Node* parent = nullptr;
    // The node's place among its parent's children, used as the Qt row; renumber must be called
    // after any removal or reorder, or indexes would name the wrong row.
    int row = 0;
    std::vector<std::unique_ptr<Node>> children;

    void renumber() {
        for (std::size_t i = 0; i < children.size(); ++i)
            children[i]->row = static_cast<int>(i);
    }
};

// What applyLevel finds over the whole tree, gathered so that apply can signal the reorders and
// the cell changes only after every level has been walked.
struct ProcessTableModel::Pending {
    // The date the rows showed their durations to.
    Date was;
    // Parents whose children must take this order.
    std::vector<std::pair<Node*, std::vector<Node*>>> orders;
    // Rows whose cells read differently now, with those cells' columns as bits.
    std::vector<std::pair<Node*, unsigned>> changed;
};

namespace {

// One column per entry of allColumns, so 8; data and headerData index allColumns by column number.
constexpr int columns = static_cast<int>(ProcessRows::allColumns.size());

// The column's place in the enum as a bit: name is 1, cpu is 1 << 4, which is 16.
constexpr unsigned bit(ProcessRows::Column column) {
    return 1U << static_cast<unsigned>(column);
}

// Two missing dates read the same and one missing date differs from a present one; otherwise the
// formatted durations are compared.
bool sameSpan(const std::optional<Date>& since, Date now, const std::optional<Date>& otherSince,
              Date otherNow) {
    if (!since || !otherSince)
        return since.has_value() == otherSince.has_value();
    return Format::sameDuration(*since, now, *otherSince, otherNow);
}

// The columns whose cells read differently for b at bNow than for a at aNow; the figures, which move
// most, are compared first.
unsigned changedCells(const Line& a, Date aNow, const Line& b, Date bNow) {
    using Column = ProcessRows::Column;
    unsigned out = 0;
    if (a.memory != b.memory)
        out |= bit(Column::memory);
    if (a.inRAM != b.inRAM)
        out |= bit(Column::inRAM);
    if (a.compressed != b.compressed)
        out |= bit(Column::compressed);
    if (a.cpu != b.cpu)
        out |= bit(Column::cpu);
    if (!Format::sameDuration(a.unusedSince, aNow, b.unusedSince, bNow))
        out |= bit(Column::unusedFor);
    if (!sameSpan(a.started, aNow, b.started, bNow))
        out |= bit(Column::runningFor);
    // A line turning into a group or back changes what the pid and name cells show, whatever else
    // it keeps.
    bool group = a.children.has_value();
    // Only the first pid is shown, so only it is compared; two empty lists read the same, and an
    // empty one differs from any other.
    if (group != b.children.has_value() ||
        (a.pids.empty() ? !b.pids.empty() : b.pids.empty() || a.pids.front() != b.pids.front()))
        out |= bit(Column::pid);
    if (group != b.children.has_value() || a.title != b.title || a.detail != b.detail ||
        a.bundlePath != b.bundlePath)
        out |= bit(Column::name);
    return out;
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

    Pending pending;
    // The previous date is taken before it is overwritten, for the duration comparisons of
    // keepLine.
    pending.was = m_now;
    m_now = now;
    applyLevel(*m_root, m_lines.get(), pending);

    if (!pending.orders.empty()) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Persistent indexes, such as the selection and the current row, are recorded as nodes
        // before the rows move and mapped to their new rows afterwards.
        QModelIndexList from = persistentIndexList();
        std::vector<std::pair<Node*, int>> held;
        held.reserve(static_cast<std::size_t>(from.size()));
        for (const auto& index : from)
            held.emplace_back(nodeOf(index), index.column());
        for (auto& [parent, order] : pending.orders) {
            std::vector<std::unique_ptr<Node>> sorted;
            sorted.reserve(order.size());
            // Each order is a permutation of the parent's children; a node's row still holds its
            // old place here, because renumber runs only once the whole level is sorted.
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

    // One signal per parent, over the rows and the columns that changed.
    struct Span {
        int first;
        int last;
        unsigned columns;
    };
    // Rows and columns are merged into one rectangle per parent: cells in memory and cpu give bits
    // 0b10010, so columns 1 to 4 are reported, together with every row between the first and the
    // last.
    std::unordered_map<Node*, Span> spans;
    for (auto [node, cells] : pending.changed) {
        auto [span, fresh] = spans.try_emplace(node->parent, Span{node->row, node->row, cells});
        if (!fresh) {
            span->second.first = std::min(span->second.first, node->row);
            span->second.last = std::max(span->second.last, node->row);
            span->second.columns |= cells;
        }
    }
    for (auto& [parent, span] : spans) {
        // Built after the reorder, so the parent's row is its current one.
        QModelIndex parentIndex = parent == m_root.get() ? QModelIndex() : indexOf(*parent);
        int left = std::countr_zero(span.columns);
        int right = std::bit_width(span.columns) - 1;
        emit dataChanged(index(span.first, left, parentIndex), index(span.last, right, parentIndex));
    }
}

void ProcessTableModel::applyLevel(Node& parent, const std::vector<Line>* lines, Pending& pending) {
    static const std::vector<Line> none;
    // A null list means no children, so every row of this level goes.
    const std::vector<Line>& wanted = lines ? *lines : none;
    auto& kids = parent.children;
    // Most levels keep their rows in their order: they only take their new lines.
    bool kept = kids.size() == wanted.size();
    for (std::size_t i = 0; kept && i < kids.size(); ++i)
        kept = kids[i]->line->id == wanted[i].id;
    if (kept) {
        for (std::size_t i = 0; i < wanted.size(); ++i)
            keepLine(*kids[i], wanted[i], pending);
        return;
    }
    QModelIndex parentIndex = &parent == m_root.get() ? QModelIndex() : indexOf(parent);

    // Each wanted line takes the first row with its id; every other row goes.
    std::vector<Node*> byWanted(wanted.size(), nullptr);
    std::vector<char> keep(kids.size(), 0);
    auto take = [&](std::size_t kid, std::size_t line) {
        if (!byWanted[line]) {
            byWanted[line] = kids[kid].get();
            keep[kid] = 1;
        }
    };
    // Rows up to the first that moved keep their places without a table of ids.
    std::size_t same = 0;
    // The common leading run matches in place; only the rest needs the map of ids.
    for (; same < kids.size() && same < wanted.size() && kids[same]->line->id == wanted[same].id; ++same)
        take(same, same);
    if (same < kids.size() && same < wanted.size()) {
        std::unordered_map<std::string_view, std::size_t> position;
        position.reserve(wanted.size() - same);
        for (std::size_t i = same; i < wanted.size(); ++i)
            position.try_emplace(wanted[i].id, i);
        for (std::size_t i = same; i < kids.size(); ++i)
            if (auto found = position.find(kids[i]->line->id); found != position.end())
                take(i, found->second);
    }
    // Each run of rows not kept is removed between its begin and end signals, and renumbered so
    // the remaining nodes' rows match their places.
    KeyedRows::removeRuns(keep, [&](int first, int last) {
        beginRemoveRows(parentIndex, first, last);
        kids.erase(kids.begin() + first, kids.begin() + last + 1);
        parent.renumber();
        endRemoveRows();
    });

    // The rows that stay take their new lines; their own children follow the same way.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (byWanted[i])
            keepLine(*byWanted[i], wanted[i], pending);
    }

    // New rows go at the end, then take their places with the others.
    auto fresh = static_cast<int>(std::count(byWanted.begin(), byWanted.end(), nullptr));
    if (fresh > 0) {
        int first = static_cast<int>(kids.size());
        // New rows are appended at the end, from kids.size() on; the reorder recorded below moves
        // them into place.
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
        // The children of new rows are built only after endInsertRows, so the view knows the
        // parent before rows are inserted under it.
        for (std::size_t i = 0; i < wanted.size(); ++i)
            if (byWanted[i]->row >= first && wanted[i].children)
                applyLevel(*byWanted[i], &*wanted[i].children, pending);
    }

    // A reorder is recorded only when some row is not at its wanted place; byWanted may be moved
    // because the loop stops right after.
    for (std::size_t i = 0; i < byWanted.size(); ++i)
        if (byWanted[i]->row != static_cast<int>(i)) {
            pending.orders.emplace_back(&parent, std::move(byWanted));
            break;
        }
}

void ProcessTableModel::keepLine(Node& node, const Line& line, Pending& pending) {
    // The old line is compared at the old date before the node is repointed to the new line.
    if (unsigned cells = changedCells(*node.line, pending.was, line, m_now))
        pending.changed.emplace_back(&node, cells);
    node.line = &line;
    applyLevel(node, line.children ? &*line.children : nullptr, pending);
}

const Line* ProcessTableModel::line(const QModelIndex& index) const {
    Node* node = nodeOf(index);
    return node ? node->line : nullptr;
}

// Searches the whole tree, depth first and in no set order; an empty set of ids gives no indexes
// at once.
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
    // The const_cast is needed because createIndex stores a plain pointer; callers read the node
    // through nodeOf.
    return createIndex(node.row, column, const_cast<Node*>(&node));
}

ProcessTableModel::Node* ProcessTableModel::nodeOf(const QModelIndex& index) const {
    // An index of another model, or an invalid one, gives no node.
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
    // Top-level rows have the invalid index as their parent, never an index of the root.
    if (!node || !node->parent || node->parent == m_root.get())
        return {};
    return indexOf(*node->parent);
}

int ProcessTableModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, as Qt's tree views expect.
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
    // Other columns give no accessible text, so the displayed text is read for them.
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
    // The line's id, by which indexes() finds rows again.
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

// Nothing is sorted here; the new order arrives as new lines through apply.
void ProcessTableModel::sort(int column, Qt::SortOrder order) {
    emit sortRequested(column, order);
}

} // namespace pelmora
