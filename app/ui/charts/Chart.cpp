#include "app/ui/charts/Chart.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace pelmora::charts {

namespace {

double addable(const std::vector<double>& layer, std::size_t i) {
    if (i >= layer.size() || !std::isfinite(layer[i]) || layer[i] < 0)
        return 0;
    return layer[i];
}

// Lines of one device pixel land on a pixel's centre, so that they are crisp and not smeared over two.
double crisp(double coordinate) {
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
            double at = std::clamp(crisp(y.map(value)), plot.top() + 0.5, plot.bottom() - 0.5);
            painter.drawLine(QPointF(plot.left(), at), QPointF(plot.right(), at));
        }
    }

    void operator()(const Bands& bands) const {
        painter.setPen(Qt::NoPen);
        for (const auto& band : bands.bands) {
            double left = x.map(band.from);
            double right = x.map(band.to);
            if (!std::isfinite(left) || !std::isfinite(right))
                continue;
            painter.fillRect(QRectF(QPointF(std::min(left, right), plot.top()),
                                    QPointF(std::max(left, right), plot.bottom())),
                             band.color);
        }
    }

    void operator()(const StackedAreas& areas) const {
        std::size_t count = areas.xs.size();
        if (count == 0)
            return;
        std::vector<double> below(count, 0);
        painter.setPen(Qt::NoPen);
        for (std::size_t layer = 0; layer < areas.layers.size(); ++layer) {
            std::vector<double> above = below;
            for (std::size_t i = 0; i < count; ++i)
                above[i] += addable(areas.layers[layer], i);
            QPolygonF shape;
            for (std::size_t i = 0; i < count; ++i)
                shape << QPointF(x.map(areas.xs[i]), y.map(above[i]));
            for (std::size_t i = count; i-- > 0;)
                shape << QPointF(x.map(areas.xs[i]), y.map(below[i]));
            QColor color = layer < areas.colors.size() ? areas.colors[layer] : QColor(Qt::gray);
            painter.setBrush(color);
            painter.drawPolygon(shape);
            below = std::move(above);
        }
    }

    void operator()(const Bars& bars) const {
        painter.setPen(Qt::NoPen);
        for (const auto& bar : bars.bars) {
            QRectF rect(QPointF(x.map(bar.from), y.map(bar.value)), QPointF(x.map(bar.to), y.map(bar.base)));
            rect = rect.normalized();
            if (!std::isfinite(rect.width()) || !std::isfinite(rect.height()))
                continue;
            painter.fillRect(rect, bar.color);
        }
    }

    void operator()(const RuleLine& rule) const {
        QPen pen(rule.color, rule.width);
        if (rule.dashed)
            pen.setStyle(Qt::DashLine);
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

Scale Chart::xScale(const QRectF& plot) const {
    return Scale(x, {plot.left(), plot.right()});
}

Scale Chart::yScale(const QRectF& plot) const {
    return Scale(y, {plot.bottom(), plot.top()});
}

void Chart::paint(QPainter& painter, const QRectF& plot) const {
    if (plot.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(plot);
    Drawer drawer{painter, plot, xScale(plot), yScale(plot)};
    for (const auto& layer : layers)
        std::visit(drawer, layer);
    painter.restore();
}

std::optional<std::size_t> Chart::nearest(const QRectF& plot, double pixelX) const {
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
    return x - *before <= *after - x ? index : index + 1;
}

} // namespace pelmora::charts
