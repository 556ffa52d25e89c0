#pragma once

#include "app/model/processes/Line.h"
#include "app/ui/common/AppIcons.h"
#include "core/store/Date.h"

#include <QAbstractItemModel>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pelmora {

// The process table's rows: the lines of the latest sample as a tree keyed by line id. A new sample is
// applied as removed, inserted, moved and changed rows, never as a reset, so that the view keeps its
// selection, expansion, current row and scroll position.
class ProcessTableModel : public QAbstractItemModel {
    Q_OBJECT

public:
    static constexpr int idRole = Qt::UserRole + 1;
    static constexpr int detailRole = Qt::UserRole + 2;

    // The icons of the lines' apps come from `apps`; without it every app shows the plain icon.
    explicit ProcessTableModel(std::shared_ptr<AppResolver> apps, QObject* parent = nullptr);
    ~ProcessTableModel() override;

    // The lines in their order; durations are measured to `now`, the date of their sample.
    void apply(std::shared_ptr<const std::vector<Line>> lines, Date now);
    const std::vector<Line>& lines() const { return *m_lines; }
    const std::shared_ptr<const std::vector<Line>>& sharedLines() const { return m_lines; }

    const Line* line(const QModelIndex& index) const;
    // The first-column indexes of the rows with those ids, at any depth.
    QModelIndexList indexes(const std::set<std::string>& ids) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The order belongs to the lines: the view hears of the header's wish and builds them again.
    void sort(int column, Qt::SortOrder order) override;

signals:
    void sortRequested(int column, Qt::SortOrder order);

private:
    struct Node;
    struct Pending;

    // Looked up as rows are painted.
    mutable AppIcons m_icons;

    void applyLevel(Node& parent, const std::vector<Line>* lines, Pending& pending);
    // A row that stays takes its new line, and its children theirs.
    void keepLine(Node& node, const Line& line, Pending& pending);
    QModelIndex indexOf(const Node& node, int column = 0) const;
    Node* nodeOf(const QModelIndex& index) const;

    std::unique_ptr<Node> m_root;
    std::shared_ptr<const std::vector<Line>> m_lines;
    Date m_now;
};

} // namespace pelmora
