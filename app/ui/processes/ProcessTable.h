#pragma once

#include <QTreeView>

#include <optional>
#include <vector>

namespace pelmora {

// The process table. At each sample most rows keep their places and only some figures change, while Qt's
// tree view paints every visible cell again after any change of order and after any change of more than
// one cell. This one paints again the rows in sight that show another line, or show theirs otherwise,
// since it last painted, and the columns whose figures changed; everything else stays as it was drawn.
class ProcessTable : public QTreeView {
    Q_OBJECT

public:
    using QTreeView::QTreeView;

    void setModel(QAbstractItemModel* model) override;
    void reset() override;
    void doItemsLayout() override;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    // Rows that come or go are painted as the tree view paints them: everything again.
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What one row in sight was drawn as, apart from its cells.
    struct Row {
        const void* line = nullptr;
        // Its span down the viewport.
        QRect place;
        bool expanded = false;
        bool children = false;
        bool siblingsBelow = false;
        bool selected = false;
        bool current = false;

        bool operator==(const Row&) const = default;
    };
    // What the viewport was drawn as.
    struct Drawn {
        std::vector<Row> rows;
        QSize size;
        int vertical = 0;
        int horizontal = 0;
        std::vector<int> columnWidths;
        bool focused = false;
        bool enabled = false;

        bool sameFrame(const Drawn& other) const;
    };

    Drawn inSight() const;
    // What the header shows: its scroll, its sort indicator and its columns' widths.
    std::vector<int> heading() const;
    // Asks for the rows that read differently from when they were drawn to be painted again.
    void repaintMoved();
    // Whether changes may be painted only where they are: not before a first paint, nor while an assistive
    // technology follows the table through the tree view's own signals.
    bool narrow() const;

    std::optional<Drawn> m_drawn;
};

} // namespace pelmora
