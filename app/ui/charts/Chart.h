#pragma once

#include "app/ui/charts/Scale.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

class QFont;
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
// With a height, the stripes are that many pixels tall along the plot's top, with a gap of the casing's
// colour under them: a mark that stands apart from whatever lies beneath.
struct Bands {
    std::vector<Band> bands;
    double height = 0;
    QColor casing{};
};

// Areas stacked from y = 0 up: layers[0] lies at the bottom, each later layer on top of those before
// it, so the top edge of the last is the total. Every layer holds one value per x; a missing, negative
// or non-finite value adds nothing. Neighbouring xs farther apart than gap are not joined: the areas
// stop at one and start again at the other.
struct StackedAreas {
    std::vector<double> xs;
    std::vector<std::vector<double>> layers;
    std::vector<QColor> colors;
    double gap = std::numeric_limits<double>::infinity();
    // Drawn along the top of every layer that has another on it: neighbouring layers whose colours differ
    // in hue alone stand apart by this line between them.
    QColor separator{};
};

// A bar over a span of x from `base` up to `value`, its corners rounded by `radius` pixels.
struct Bar {
    double from = 0;
    double to = 0;
    double base = 0;
    double value = 0;
    QColor color;
    double radius = 0;
};
struct Bars {
    std::vector<Bar> bars;
};

// A line through the points in their order; a point whose x or y is not finite is left out. Points
// farther apart in x than gap are not joined.
struct LineSeries {
    std::vector<double> xs;
    std::vector<double> ys;
    QColor color;
    double width = 1.5;
    double gap = std::numeric_limits<double>::infinity();
    // A gap of this colour on either side, where it crosses an area whose colour it does not stand apart
    // from.
    QColor casing{};
};

// One straight line at a value: vertical at an x (a moment in focus), horizontal at a y (a limit).
// Dashed is 3 pixels on, 3 off.
struct RuleLine {
    Qt::Orientation orientation = Qt::Vertical;
    double at = 0;
    QColor color;
    double width = 1;
    bool dashed = false;
};

using Layer = std::variant<GridLines, Bands, StackedAreas, Bars, LineSeries, RuleLine>;

// Between an axis label and the plot.
inline constexpr double labelGap = 4;

// The room beside a plot for value labels up to the widest of those texts in that font, and no less than
// `least`.
int labelRoom(const QFont& font, const QStringList& widest, int least);

// A text at a value of an axis: centred under the plot for x, beside the plot's right edge for y.
struct AxisLabel {
    double at = 0;
    QString text;
};

// A box of lines of text above the plot, centred on an x and kept within the chart's bounds.
struct Annotation {
    struct Line {
        QString text;
        QColor color;
    };
    double at = 0;
    std::vector<Line> lines;
    QColor background;
    QColor border;
};

// A chart as plain values: two domains and layers drawn in their order, clipped to the plot. The same
// chart drawn into the same rectangle gives the same pixels.
struct Chart {
    Range x;
    Range y;
    std::vector<Layer> layers;
    // The x values that hovering and clicking choose among, ascending.
    std::vector<double> points;
    std::vector<AxisLabel> xLabels;
    std::vector<AxisLabel> yLabels;
    QColor labelColor;
    // Pixels the x scale stops short of the plot's right edge, so that the newest point is not on it.
    double xEndRoom = 0;
    std::optional<Annotation> annotation;

    Scale xScale(const QRectF& plot) const;
    // Upwards: the domain's low end at the plot's bottom edge.
    Scale yScale(const QRectF& plot) const;
    void paint(QPainter& painter, const QRectF& plot) const;
    // The axis labels and the annotation, in the room between the plot and the bounds.
    void paintAround(QPainter& painter, const QRectF& plot, const QRectF& bounds, const QFont& font) const;
    // The point whose x lies nearest the pixel column; none without points.
    std::optional<std::size_t> nearest(const QRectF& plot, double pixelX) const;
};

// The room an annotation of that many lines takes above the plot, its gap to the plot included.
double annotationHeight(const QFont& font, std::size_t lines);

// The index of the value nearest x in ascending values, the earlier one of a tie; none when empty.
std::optional<std::size_t> nearestIndex(const std::vector<double>& ascending, double x);

} // namespace pelmora::charts
