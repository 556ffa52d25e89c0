#pragma once

#include "app/ui/charts/ChartView.h"

#include <QColor>
#include <QImage>

namespace pelmora::testing {

// The pixel of a chart at a value pair, in the chart's own scales.
inline QColor pixelAt(charts::ChartView& view, double x, double y) {
    QImage image = view.grab().toImage();
    QRectF plot = view.plotRect();
    const auto& chart = view.chart();
    return image.pixelColor(static_cast<int>(chart.xScale(plot).map(x)),
                            static_cast<int>(chart.yScale(plot).map(y)));
}

} // namespace pelmora::testing
