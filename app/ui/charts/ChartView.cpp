/*
 * Holds a Chart and paints it into the widget less its margins, then its axis labels and
 * annotation in the margins, and a focus frame while focused. Pointer moves pick the chart's point
 * nearest the pointer's column, reported through hoveredChanged only when that index changes; a
 * left click inside the plot reports its nearest point through pointClicked.
 */
#include "app/ui/charts/ChartView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace pelmora::charts {

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    // Move events then arrive without a button held, which hovering needs.
    setMouseTracking(true);
}

void ChartView::setChart(Chart chart) {
    m_chart = std::move(chart);
    // A hovered index past the new chart's points is dropped: hovering index 7 when the new chart
    // holds 5 points clears it.
    if (m_hovered && *m_hovered >= m_chart.points.size())
        setHovered(std::nullopt);
    update();
}

void ChartView::setMargins(QMarginsF margins) {
    m_margins = margins;
    update();
}

QRectF ChartView::plotRect() const {
    return QRectF(rect()).marginsRemoved(m_margins);
}

QSize ChartView::sizeHint() const {
    return {200, 40};
}

void ChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRectF plot = plotRect();
    m_chart.paint(painter, plot);
    m_chart.paintAround(painter, plot, QRectF(rect()), font());
    // A chart that takes the keyboard shows that it has it.
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.backgroundColor = palette().color(QPalette::Window);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
    QRectF plot = plotRect();
    QPointF at = event->position();
    if (plot.contains(at))
        setHovered(m_chart.nearest(plot, at.x()));
    else
        setHovered(std::nullopt);
    QWidget::mouseMoveEvent(event);
}

void ChartView::mousePressEvent(QMouseEvent* event) {
    QRectF plot = plotRect();
    if (event->button() == Qt::LeftButton && plot.contains(event->position()))
        if (auto index = m_chart.nearest(plot, event->position().x())) {
            emit pointClicked(*index);
            return;
        }
    QWidget::mousePressEvent(event);
}

void ChartView::leaveEvent(QEvent* event) {
    setHovered(std::nullopt);
    QWidget::leaveEvent(event);
}

void ChartView::setHovered(std::optional<std::size_t> index) {
    if (index == m_hovered)
        return;
    m_hovered = index;
    emit hoveredChanged();
}

} // namespace pelmora::charts
