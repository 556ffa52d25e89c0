/*
 * Draws a rounded track with a tinted fill whose width is the value's share of the range. setValue
 * and setTint store the new state and repaint only when it changes. fraction maps the value into
 * [0, 1], and paintEvent clips the full track shape at that share.
 */
#include "app/ui/charts/CapacityGauge.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pelmora::charts {

CapacityGauge::CapacityGauge(QWidget* parent) : QWidget(parent), m_tint(Qt::green) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CapacityGauge::setValue(double value, Range range) {
    if (value == m_value && range == m_range)
        return;
    m_value = value;
    m_range = range;
    update();
}

void CapacityGauge::setTint(QColor tint) {
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

double CapacityGauge::fraction() const {
    double share = Scale(m_range, {0, 1}).map(m_value);
    // A share that is not finite, or a range whose high is not above its low, gives an empty bar.
    // A share of 1.25 is clamped to a full bar.
    if (!std::isfinite(share) || m_range.high <= m_range.low)
        return 0;
    return std::clamp(share, 0.0, 1.0);
}

QSize CapacityGauge::sizeHint() const {
    return {200, 6};
}

QSize CapacityGauge::minimumSizeHint() const {
    return {24, 6};
}

void CapacityGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QRectF track = QRectF(rect());
    // Half the height as the corner radius makes both ends semicircular.
    double radius = track.height() / 2;
    QColor trackColor = palette().color(QPalette::WindowText);
    trackColor.setAlphaF(0.12f);
    QPainterPath whole;
    whole.addRoundedRect(track, radius, radius);
    painter.fillPath(whole, trackColor);
    double filled = track.width() * fraction();
    // With nothing filled, only the track is drawn, and no clipped fill is attempted.
    if (filled <= 0)
        return;
    // The fill is the track's shape cut at the value, so that its left end keeps the rounded cap.
    painter.setClipRect(QRectF(track.left(), track.top(), filled, track.height()));
    painter.fillPath(whole, m_tint);
}

} // namespace pelmora::charts
