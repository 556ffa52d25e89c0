/*
 * Paints a chart's layers inside a plot rectangle, and its axis labels and annotation around it.
 * Chart::paint builds one Drawer holding the plot's x and y scales and visits the layers in order,
 * so later layers cover earlier ones; for each run of consecutive line series, all casings are
 * drawn before any line. paintAround uses the same scales to place y labels right of the plot, x
 * labels below it (thinned until they no longer crowd) and an annotation box above it. nearest and
 * nearestIndex turn a pixel x back into the index of the closest data point.
 */
#include "app/ui/charts/Chart.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace pelmora::charts {

namespace {

// A missing, non-finite or negative value adds nothing to the stack, so one bad sample cannot pull
// the layers above it below their base.
double addable(const std::vector<double>& layer, std::size_t i) {
    if (i >= layer.size() || !std::isfinite(layer[i]) || layer[i] < 0)
        return 0;
    return layer[i];
}

// An annotation box: the gap to the plot, its padding and the space between its lines.
constexpr double annotationGap = 4;
constexpr double annotationPadX = 8;
constexpr double annotationPadY = 6;
constexpr double annotationSpacing = 2;
constexpr double annotationRadius = 6;

// The runs [first, end) of the first count xs within which no step is wider than gap.
std::vector<std::pair<std::size_t, std::size_t>> segments(const std::vector<double>& xs, std::size_t count,
                                                          double gap) {
    // For example, xs {0, 1, 2, 10, 11} with a gap of 3 give the runs [0, 3) and [3, 5). A count
    // of 0 gives no runs, and a count of 1 gives [0, 1).
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t first = 0;
    for (std::size_t i = 1; i < count; ++i)
        if (xs[i] - xs[i - 1] > gap) {
            runs.emplace_back(first, i);
            first = i;
        }
    if (first < count)
        runs.emplace_back(first, count);
    return runs;
}

// A gap that sets a mark apart from its neighbour: two pixels, so that a whole one of them lies clear of
// the smoothed edges on either side wherever it falls.
constexpr double gapWidth = 2;

// Lines of one device pixel land on a pixel's centre, so that they are crisp and not smeared over two.
double crisp(double coordinate) {
    // For example, 10.3 and 10.9 both become 10.5.
    return std::floor(coordinate) + 0.5;
}

struct Drawer {
    QPainter& painter;
    const QRectF& plot;
    Scale x;
    Scale y;

    void operator()(const GridLines& grid) const {
        painter.setPen(QPen(grid.color, 1));
        for (double value : grid.ys) {
            // Kept half a pixel inside the plot, so a line at the plot's edge is not lost to the
            // clip rectangle.
            double at = std::clamp(crisp(y.map(value)), plot.top() + 0.5, plot.bottom() - 0.5);
            painter.drawLine(QPointF(plot.left(), at), QPointF(plot.right(), at));
        }
    }

    void operator()(const Bands& bands) const {
        painter.setPen(Qt::NoPen);
        // A positive height limits the bands to a strip of that height at the top of the plot;
        // otherwise they fill the whole plot height.
        double bottom = bands.height > 0 ? std::min(plot.top() + bands.height, plot.bottom()) : plot.bottom();
        for (const auto& band : bands.bands) {
            double left = x.map(band.from);
            double right = x.map(band.to);
            if (!std::isfinite(left) || !std::isfinite(right))
                continue;
            QRectF stripe(QPointF(std::min(left, right), plot.top()), QPointF(std::max(left, right), bottom));
            painter.fillRect(stripe, band.color);
            // The casing is a strip gapWidth tall just under each short band, which sets the band
            // apart from what lies below it.
            if (bands.height > 0 && bands.casing.isValid())
                painter.fillRect(QRectF(stripe.bottomLeft(), QSizeF(stripe.width(), gapWidth)), bands.casing);
        }
    }

    void operator()(const StackedAreas& areas) const {
        std::size_t count = areas.xs.size();
        if (count == 0)
            return;
        // below holds the running top of the stack. Each layer adds its values to it, fills the
        // space between the old and new tops, and then becomes the base for the next layer.
        std::vector<double> below(count, 0);
        painter.setPen(Qt::NoPen);
        auto runs = segments(areas.xs, count, areas.gap);
        std::vector<QPolygonF> separators;
        for (std::size_t layer = 0; layer < areas.layers.size(); ++layer) {
            std::vector<double> above = below;
            for (std::size_t i = 0; i < count; ++i)
                above[i] += addable(areas.layers[layer], i);
            QColor color = layer < areas.colors.size() ? areas.colors[layer] : QColor(Qt::gray);
            painter.setBrush(color);
            for (auto [first, end] : runs) {
                QPolygonF shape;
                for (std::size_t i = first; i < end; ++i)
                    shape << QPointF(x.map(areas.xs[i]), y.map(above[i]));
                // The loop walks from end - 1 down to first without unsigned wrap-around, even
                // when first is 0. The polygon runs along the top and back along the bottom.
                for (std::size_t i = end; i-- > first;)
                    shape << QPointF(x.map(areas.xs[i]), y.map(below[i]));
                painter.drawPolygon(shape);
            }
            // The edge is kept for every layer but the last, so only the boundaries between layers
            // get a separator.
            if (areas.separator.isValid() && layer + 1 < areas.layers.size())
                for (auto [first, end] : runs) {
                    QPolygonF edge;
                    for (std::size_t i = first; i < end; ++i)
                        edge << QPointF(x.map(areas.xs[i]), y.map(above[i]));
                    separators.push_back(std::move(edge));
                }
            below = std::move(above);
        }
        if (separators.empty())
            return;
        // Over the fills, so that a translucent layer drawn after does not cover half of the line.
        painter.setPen(QPen(areas.separator, gapWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        for (const auto& edge : separators)
            painter.drawPolyline(edge);
    }

    void operator()(const Bars& bars) const {
        painter.setPen(Qt::NoPen);
        for (const auto& bar : bars.bars) {
            // normalized is needed because the value may lie above or below the base, and a
            // negative height would otherwise fail the width and height checks and the fill.
            QRectF rect(QPointF(x.map(bar.from), y.map(bar.value)), QPointF(x.map(bar.to), y.map(bar.base)));
            rect = rect.normalized();
            if (!std::isfinite(rect.width()) || !std::isfinite(rect.height()))
                continue;
            if (bar.radius <= 0) {
                painter.fillRect(rect, bar.color);
                continue;
            }
            // The radius is capped at half the bar's width and height, so corners never overlap.
            // For example, a radius of 4 on a bar 6 wide becomes 3.
            double radius = std::min({bar.radius, rect.width() / 2, rect.height() / 2});
            QPainterPath path;
            path.addRoundedRect(rect, radius, radius);
            painter.fillPath(path, bar.color);
        }
    }

    void operator()(const LineSeries& line) const { stroke(line, line.color, line.width); }

    // The gap either side of the line, drawn before the line and the lines next to it, so that no line's
    // gap cuts another line.
    void casing(const LineSeries& line) const {
        if (line.casing.isValid())
            stroke(line, line.casing, line.width + 2 * gapWidth);
    }

    void stroke(const LineSeries& line, QColor color, double width) const {
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        std::size_t count = std::min(line.xs.size(), line.ys.size());
        for (auto [first, end] : segments(line.xs, count, line.gap)) {
            QPolygonF points;
            for (std::size_t i = first; i < end; ++i) {
                QPointF point(x.map(line.xs[i]), y.map(line.ys[i]));
                // A non-finite point is skipped but does not split the run; its neighbours are
                // joined directly.
                if (std::isfinite(point.x()) && std::isfinite(point.y()))
                    points << point;
            }
            painter.drawPolyline(points);
        }
    }

    void operator()(const RuleLine& rule) const {
        QPen pen(rule.color, rule.width);
        if (rule.dashed)
            // In widths of the pen, so that a line of 1 is 3 pixels on and 3 off.
            pen.setDashPattern({3 / rule.width, 3 / rule.width});
        painter.setPen(pen);
        if (rule.orientation == Qt::Vertical) {
            double at = crisp(x.map(rule.at));
            painter.drawLine(QPointF(at, plot.top()), QPointF(at, plot.bottom()));
        } else {
            double at = crisp(y.map(rule.at));
            painter.drawLine(QPointF(plot.left(), at), QPointF(plot.right(), at));
        }
    }
};

} // namespace

int labelRoom(const QFont& font, const QStringList& widest, int least) {
    QFontMetricsF metrics(font);
    double room = least;
    for (const QString& text : widest)
        room = std::max(room, metrics.horizontalAdvance(text) + labelGap + 2);
    return static_cast<int>(std::ceil(room));
}

Scale Chart::xScale(const QRectF& plot) const {
    // xEndRoom is clamped to between 0 and the plot's width, so the reserved right margin never
    // reverses the pixel range.
    return Scale(x, {plot.left(), plot.right() - std::clamp(xEndRoom, 0.0, plot.width())});
}

Scale Chart::yScale(const QRectF& plot) const {
    // Pixel y grows downward, so the low end of the data maps to the plot's bottom and higher
    // values rise.
    return Scale(y, {plot.bottom(), plot.top()});
}

void Chart::paint(QPainter& painter, const QRectF& plot) const {
    if (plot.isEmpty())
        return;
    // save and restore keep the clip and the antialiasing from leaking into the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(plot);
    Drawer drawer{painter, plot, xScale(plot), yScale(plot)};
    auto isLine = [&](std::size_t i) { return std::holds_alternative<LineSeries>(layers[i]); };
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // The gaps of lines drawn one after another lie under all of them.
        if (isLine(i) && (i == 0 || !isLine(i - 1)))
            for (std::size_t next = i; next < layers.size() && isLine(next); ++next)
                drawer.casing(std::get<LineSeries>(layers[next]));
        // std::visit calls the Drawer overload for the layer's type. A LineSeries draws only its
        // stroke here; its casing was drawn earlier.
        std::visit(drawer, layers[i]);
    }
    painter.restore();
}

void Chart::paintAround(QPainter& painter, const QRectF& plot, const QRectF& bounds,
                        const QFont& font) const {
    if (plot.isEmpty())
        return;
    painter.save();
    painter.setFont(font);
    QFontMetricsF metrics(font);
    Scale xs = xScale(plot);
    Scale ys = yScale(plot);
    painter.setPen(labelColor);
    for (const auto& label : yLabels) {
        double at = ys.map(label.at);
        if (!std::isfinite(at))
            continue;
        // The label is centred on its value but kept inside bounds vertically, so the top and
        // bottom labels are not cut off.
        double top = std::clamp(at - metrics.height() / 2, bounds.top(), bounds.bottom() - metrics.height());
        QRectF box(plot.right() + labelGap, top, std::max(bounds.right() - plot.right() - labelGap, 0.0),
                   metrics.height());
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, label.text);
    }
    auto xBox = [&](const AxisLabel& label) -> std::optional<QRectF> {
        double at = xs.map(label.at);
        if (!std::isfinite(at))
            return std::nullopt;
        double width = metrics.horizontalAdvance(label.text) + 2;
        // The upper limit is raised to bounds.left(), so std::clamp never gets a high below its
        // low when a label is wider than the bounds; such a label starts at the left edge.
        double left =
            std::clamp(at - width / 2, bounds.left(), std::max(bounds.right() - width, bounds.left()));
        return QRectF(left, plot.bottom() + labelGap, width, metrics.height());
    };
    // Labels too many for the width, as in a large font, are thinned evenly (every second, every third...)
    // until each stands apart from the next.
    auto apart = [&](std::size_t step) {
        double end = -std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < xLabels.size(); i += step) {
            auto box = xBox(xLabels[i]);
            if (!box)
                continue;
            // Each shown label must start at least two gaps after the previous one ends; otherwise
            // this step is too small.
            if (box->left() < end + 2 * labelGap)
                return false;
            end = box->right();
        }
        return true;
    };
    std::size_t step = 1;
    // For example, 12 labels that fit only one in three give a step of 3, and 0, 3, 6 and 9 are
    // drawn. If the step reaches the label count, only the first label is drawn.
    while (step < xLabels.size() && !apart(step))
        ++step;
    for (std::size_t i = 0; i < xLabels.size(); i += step)
        if (auto box = xBox(xLabels[i]))
            painter.drawText(*box, Qt::AlignCenter, xLabels[i].text);

    // The box is skipped when it has no lines, or when its x maps to no finite pixel.
    if (annotation && !annotation->lines.empty() && std::isfinite(xs.map(annotation->at))) {
        double width = 0;
        for (const auto& line : annotation->lines)
            width = std::max(width, metrics.horizontalAdvance(line.text));
        width += 2 * annotationPadX;
        // annotationHeight includes the gap to the plot, so the gap is taken off to leave only
        // padding and lines.
        double height = annotationHeight(font, annotation->lines.size()) - annotationGap;
        double left = std::clamp(xs.map(annotation->at) - width / 2, bounds.left(),
                                 std::max(bounds.right() - width, bounds.left()));
        // Above the plot; it may reach beyond the chart's top, never beyond its sides.
        QRectF box(left, plot.top() - annotationGap - height, width, height);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(annotation->border.isValid() ? QPen(annotation->border, 1) : QPen(Qt::NoPen));
        painter.setBrush(annotation->background);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), annotationRadius, annotationRadius);
        double top = box.top() + annotationPadY;
        for (const auto& line : annotation->lines) {
            painter.setPen(line.color);
            painter.drawText(
                QRectF(box.left() + annotationPadX, top, width - 2 * annotationPadX, metrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter, line.text);
            top += metrics.height() + annotationSpacing;
        }
    }
    painter.restore();
}

double annotationHeight(const QFont& font, std::size_t lines) {
    if (lines == 0)
        return 0;
    double count = static_cast<double>(lines);
    // For example, 2 lines in a font 15 high give 4 + 12 + 30 + 2 = 48.
    return annotationGap + 2 * annotationPadY + count * QFontMetricsF(font).height() +
           (count - 1) * annotationSpacing;
}

std::optional<std::size_t> Chart::nearest(const QRectF& plot, double pixelX) const {
    // The pixel is mapped back to a data x first, then matched against the points, which must be
    // ascending.
    return nearestIndex(points, xScale(plot).invert(pixelX));
}

std::optional<std::size_t> nearestIndex(const std::vector<double>& ascending, double x) {
    if (ascending.empty())
        return std::nullopt;
    auto after = std::lower_bound(ascending.begin(), ascending.end(), x);
    if (after == ascending.begin())
        return 0;
    if (after == ascending.end())
        return ascending.size() - 1;
    auto before = after - 1;
    std::size_t index = static_cast<std::size_t>(before - ascending.begin());
    // Ties go to the earlier point. With {0, 10}, an x of 5 gives index 0 and an x of 6 gives
    // index 1.
    return x - *before <= *after - x ? index : index + 1;
}

} // namespace pelmora::charts
