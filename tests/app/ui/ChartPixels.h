#pragma once

#include "Ink.h"

#include "app/ui/charts/ChartView.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <variant>

namespace pelmora::testing {

// The pixel of a chart at a value pair, in the chart's own scales.
inline QColor pixelAt(charts::ChartView& view, double x, double y) {
    QImage image = view.grab().toImage();
    QRectF plot = view.plotRect();
    const auto& chart = view.chart();
    return image.pixelColor(static_cast<int>(chart.xScale(plot).map(x)),
                            static_cast<int>(chart.yScale(plot).map(y)));
}

// Where a layer of a chart's stacked areas is thickest, among the points `allowed` lets through: the x
// there and the values the layer spans, from the layers under it up.
struct AreaSpan {
    double x = 0;
    double low = 0;
    double high = 0;
};
inline std::optional<AreaSpan> thickest(const charts::Chart& chart, std::size_t layer,
                                        const std::function<bool(double)>& allowed = {}) {
    std::optional<AreaSpan> best;
    for (const auto& drawn : chart.layers) {
        const auto* areas = std::get_if<charts::StackedAreas>(&drawn);
        if (!areas || layer >= areas->layers.size())
            continue;
        for (std::size_t i = 0; i < areas->xs.size(); ++i) {
            if (allowed && !allowed(areas->xs[i]))
                continue;
            double low = 0;
            for (std::size_t under = 0; under < layer; ++under)
                low += areas->layers[under][i];
            double high = low + areas->layers[layer][i];
            if (!best || high - low > best->high - best->low)
                best = AreaSpan{areas->xs[i], low, high};
        }
    }
    return best;
}

// The colour most pixels of the span have as drawn in `window`'s picture, from three pixels in from its
// ends, over five columns: the fill of the area as seen, whatever lines cross it.
inline QColor areaSeen(const QImage& window, charts::ChartView& view, AreaSpan span) {
    QRectF plot = view.plotRect();
    const auto& chart = view.chart();
    // Clear of the plot's ends, where the area stops.
    int x = std::clamp(static_cast<int>(chart.xScale(plot).map(span.x)), static_cast<int>(plot.left()) + 3,
                       static_cast<int>(plot.right()) - 3);
    int top = static_cast<int>(chart.yScale(plot).map(span.high)) + 3;
    int bottom = static_cast<int>(chart.yScale(plot).map(span.low)) - 3;
    QPoint origin = view.mapTo(view.window(), QPoint());
    return backgroundIn(window, QRect(QPoint(x - 2, top), QPoint(x + 2, bottom)).translated(origin));
}

// Where the chart's origin lies in its window's picture.
inline QPoint originOf(charts::ChartView& view) {
    return view.mapTo(view.window(), QPoint());
}

// What the chart is drawn on, as seen above its plot, where nothing is drawn.
inline QColor groundAbove(const QImage& window, charts::ChartView& view) {
    QRectF plot = view.plotRect();
    int rows = std::max(1, static_cast<int>(plot.top()) - 1);
    return backgroundIn(window, QRect(originOf(view), QSize(static_cast<int>(plot.width()), rows)));
}

// The stripe along the top of the plot at x, in the chart's scale, two pixels down into it.
inline QColor stripeSeen(const QImage& window, charts::ChartView& view, double x) {
    QRectF plot = view.plotRect();
    QPoint at(static_cast<int>(view.chart().xScale(plot).map(x)), static_cast<int>(plot.top() + 2));
    return window.pixelColor(at + originOf(view));
}

// How a line stands apart from what it is drawn over at its point i: the pixel it is drawn in there against
// the pixels up to three above it, and against those up to three below, the strongest on each side.
struct LineSeen {
    double above = 1;
    double below = 1;
};
inline LineSeen lineSeen(const QImage& window, charts::ChartView& view, const charts::LineSeries& line,
                         std::size_t i) {
    QRectF plot = view.plotRect();
    const auto& chart = view.chart();
    QPoint point = QPoint(static_cast<int>(chart.xScale(plot).map(line.xs.at(i))),
                          static_cast<int>(chart.yScale(plot).map(line.ys.at(i)))) +
                   originOf(view);
    // The pixel nearest the line's colour around the point: one the line covers whole, or nearly.
    auto distance = [&](QColor pixel) {
        return std::hypot(pixel.red() - line.color.red(), pixel.green() - line.color.green(),
                          pixel.blue() - line.color.blue());
    };
    QPoint drawn = point;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -3; dy <= 3; ++dy)
            if (distance(window.pixelColor(point + QPoint(dx, dy))) < distance(window.pixelColor(drawn)))
                drawn = point + QPoint(dx, dy);
    QColor ink = window.pixelColor(drawn);
    LineSeen seen;
    for (int k = 1; k <= 3; ++k) {
        seen.above = std::max(seen.above, contrast(ink, window.pixelColor(drawn - QPoint(0, k))));
        seen.below = std::max(seen.below, contrast(ink, window.pixelColor(drawn + QPoint(0, k))));
    }
    return seen;
}

// How the two lowest layers of the chart's stacked areas stand apart where both are thickest: the contrast
// between them as seen, or, where something runs between them, the most that stands apart from both.
inline double layersApart(const QImage& window, charts::ChartView& view) {
    const charts::StackedAreas* areas = nullptr;
    for (const auto& drawn : view.chart().layers)
        if (auto* found = std::get_if<charts::StackedAreas>(&drawn); found && found->layers.size() >= 2)
            areas = found;
    if (!areas || areas->xs.empty())
        return 1;
    std::size_t best = 0;
    auto thinner = [&](std::size_t i) { return std::min(areas->layers[0][i], areas->layers[1][i]); };
    for (std::size_t i = 1; i < areas->xs.size(); ++i)
        if (thinner(i) > thinner(best))
            best = i;
    QRectF plot = view.plotRect();
    charts::Scale y = view.chart().yScale(plot);
    double lowerLayer = areas->layers[0][best];
    int x = static_cast<int>(view.chart().xScale(plot).map(areas->xs[best])) + originOf(view).x();
    int lowerRow = static_cast<int>(y.map(lowerLayer / 2)) + originOf(view).y();
    int upperRow = static_cast<int>(y.map(lowerLayer + areas->layers[1][best] / 2)) + originOf(view).y();
    QColor lower = window.pixelColor(x, lowerRow);
    QColor upper = window.pixelColor(x, upperRow);
    double apart = contrast(lower, upper);
    for (int row = upperRow; row <= lowerRow; ++row) {
        QColor between = window.pixelColor(x, row);
        apart = std::max(apart, std::min(contrast(between, lower), contrast(between, upper)));
    }
    return apart;
}

} // namespace pelmora::testing
