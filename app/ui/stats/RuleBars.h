#pragma once

#include "app/ui/stats/StatsFigures.h"

#include <QColor>
#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;

namespace pelmora {

class ElidedLabel;

// A titled grid of horizontal bars, one per rule, each as long as its share of the largest. Rows are
// kept and refilled when the figures change.
class RuleBars : public QWidget {
    Q_OBJECT

public:
    RuleBars(const QString& title, QWidget* parent = nullptr);

    void setRows(const std::vector<StatsFigures::RuleRow>& rows, QColor fill);

    // The bar cell of a row.
    class Bar : public QWidget {
    public:
        explicit Bar(QWidget* parent);
        void set(std::uint64_t memory, double top, QColor fill);
        // Pixels of the bar at the cell's width now.
        double barWidth() const;
        QSize sizeHint() const override;

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        std::uint64_t m_memory = 0;
        double m_top = 1;
        QColor m_fill;
    };
    struct Row {
        ElidedLabel* name = nullptr;
        Bar* bar = nullptr;
        QLabel* value = nullptr;
    };
    const std::vector<Row>& rows() const { return m_rows; }
    std::size_t shownRows() const { return m_shown; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Row& rowAt(std::size_t index);
    int nameColumn() const;
    void fitNames();

    QGridLayout* m_grid;
    std::vector<Row> m_rows;
    std::size_t m_shown = 0;
};

} // namespace pelmora
