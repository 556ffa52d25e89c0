#pragma once

#include "Ink.h"

#include "app/ui/charts/ChartView.h"

#include <QColor>
#include <QImage>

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
    int x = static_cast<int>(chart.xScale(plot).map(span.x));
    int top = static_cast<int>(chart.yScale(plot).map(span.high)) + 3;
    int bottom = static_cast<int>(chart.yScale(plot).map(span.low)) - 3;
    QPoint origin = view.mapTo(view.window(), QPoint());
    return backgroundIn(window, QRect(QPoint(x - 2, top), QPoint(x + 2, bottom)).translated(origin));
}

} // namespace pelmora::testing
