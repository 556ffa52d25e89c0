#pragma once

#include "app/ui/charts/Chart.h"

#include <QMarginsF>
#include <QWidget>

#include <optional>

namespace pelmora::charts {

// Draws a Chart in its rectangle less the margins, with its labels and annotation in the margins, and
// tells which of the chart's points the pointer is nearest, on hover and on click.
class ChartView : public QWidget {
    Q_OBJECT

public:
    explicit ChartView(QWidget* parent = nullptr);

    const Chart& chart() const { return m_chart; }
    void setChart(Chart chart);
    void setMargins(QMarginsF margins);
    QRectF plotRect() const;
    // The point under the pointer; none while it is outside or the chart has no points.
    std::optional<std::size_t> hovered() const { return m_hovered; }

    QSize sizeHint() const override;

signals:
    void hoveredChanged();
    void pointClicked(std::size_t index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(std::optional<std::size_t> index);

    Chart m_chart;
    QMarginsF m_margins;
    std::optional<std::size_t> m_hovered;
};

} // namespace pelmora::charts
