#pragma once

#include "app/ui/charts/Scale.h"

#include <QColor>
#include <QRectF>

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

class QPainter;

namespace pelmora::charts {

// Horizontal lines across the plot at these values of y.
struct GridLines {
    std::vector<double> ys;
    QColor color;
};

// A stripe over a span of x, the plot's whole height (pressure above normal, a selected day).
struct Band {
    double from = 0;
    double to = 0;
    QColor color;
};
struct Bands {
    std::vector<Band> bands;
};

// Areas stacked from y = 0 up: layers[0] lies at the bottom, each later layer on top of those before
// it, so the top edge of the last is the total. Every layer holds one value per x; a missing, negative
// or non-finite value adds nothing.
struct StackedAreas {
    std::vector<double> xs;
    std::vector<std::vector<double>> layers;
    std::vector<QColor> colors;
};

// A bar over a span of x from `base` up to `value`.
struct Bar {
    double from = 0;
    double to = 0;
    double base = 0;
    double value = 0;
    QColor color;
};
struct Bars {
    std::vector<Bar> bars;
};

// One straight line at a value: vertical at an x (a moment in focus), horizontal at a y (a limit).
struct RuleLine {
    Qt::Orientation orientation = Qt::Vertical;
    double at = 0;
    QColor color;
    double width = 1;
    bool dashed = false;
};

using Layer = std::variant<GridLines, Bands, StackedAreas, Bars, RuleLine>;

// A chart as plain values: two domains and layers drawn in their order, clipped to the plot. The same
// chart drawn into the same rectangle gives the same pixels.
struct Chart {
    Range x;
    Range y;
    std::vector<Layer> layers;
    // The x values that hovering and clicking choose among, ascending.
    std::vector<double> points;

    Scale xScale(const QRectF& plot) const;
    // Upwards: the domain's low end at the plot's bottom edge.
    Scale yScale(const QRectF& plot) const;
    void paint(QPainter& painter, const QRectF& plot) const;
    // The point whose x lies nearest the pixel column; none without points.
    std::optional<std::size_t> nearest(const QRectF& plot, double pixelX) const;
};

// The index of the value nearest x in ascending values, the earlier one of a tie; none when empty.
std::optional<std::size_t> nearestIndex(const std::vector<double>& ascending, double x);

} // namespace pelmora::charts
