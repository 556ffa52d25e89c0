#include "app/ui/DrawnText.h"
#include "app/ui/charts/CapacityGauge.h"
#include "app/ui/charts/Chart.h"
#include "app/ui/charts/ChartView.h"
#include "app/ui/charts/Scale.h"
#include "app/ui/charts/Ticks.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cfloat>
#include <cmath>
#include <limits>

namespace pelmora::charts {
namespace {

TEST(Scale, MapsAndInvertsAcrossTheSpan) {
    struct Case {
        Range domain;
        Range pixels;
        double value;
        double pixel;
    };
    const Case cases[] = {
        {{0, 10}, {0, 100}, 0, 0},
        {{0, 10}, {0, 100}, 2.5, 25},
        {{0, 10}, {0, 100}, 12, 120},
        // Upwards: the low end of the domain at the bottom edge.
        {{0, 4}, {40, 0}, 1, 30},
        {{-5, 5}, {10, 110}, 0, 60},
        // No width, or too wide for a double: every value in the middle.
        {{3, 3}, {0, 100}, 3, 50},
        {{3, 3}, {0, 100}, 1e9, 50},
        {{-DBL_MAX, DBL_MAX}, {0, 100}, 0, 50},
    };
    for (const auto& c : cases) {
        Scale scale(c.domain, c.pixels);
        EXPECT_DOUBLE_EQ(scale.map(c.value), c.pixel)
            << c.domain.low << ".." << c.domain.high << " " << c.value;
    }
    Scale scale({0, 8}, {40, 0});
    EXPECT_DOUBLE_EQ(scale.invert(scale.map(6)), 6);
    EXPECT_DOUBLE_EQ(Scale({3, 3}, {0, 100}).invert(77), 3);
}

TEST(Ticks, RoundStepsCoverTheValues) {
    struct Case {
        double low;
        double high;
        int maxTicks;
        std::vector<double> values;
    };
    const Case cases[] = {
        {0, 10, 5, {0, 5, 10}},
        {0, 8, 5, {0, 2, 4, 6, 8}},
        {0, 9.5, 5, {0, 5, 10}},
        {0, 97, 5, {0, 50, 100}},
        {0.3, 0.71, 6, {0.3, 0.4, 0.5, 0.6, 0.7, 0.8}},
        {-3, 7, 5, {-5, 0, 5, 10}},
        // Either order.
        {10, 0, 5, {0, 5, 10}},
        // A top of 0 still gives a scale, and so does a single value.
        {0, 0, 5, {0, 0.5, 1}},
        {5, 5, 5, {0, 2, 4, 6}},
        {-4, -4, 5, {-4, -3, -2, -1, 0}},
        // Two ticks at the least.
        {0, 10, 1, {0, 10}},
        // What is not a number counts as zero.
        {std::nan(""), 10, 5, {0, 5, 10}},
        {0, std::numeric_limits<double>::infinity(), 5, {0, 0.5, 1}},
        // Bytes: 16 GiB on an axis of five ticks.
        {0, 17179869184.0, 5, {0, 5e9, 1e10, 1.5e10, 2e10}},
    };
    for (const auto& c : cases) {
        Ticks ticks = niceTicks(c.low, c.high, c.maxTicks);
        ASSERT_EQ(ticks.values.size(), c.values.size()) << c.low << ".." << c.high;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_NEAR(ticks.values[i], c.values[i], 1e-9 * std::max(1.0, std::abs(c.values[i])))
                << c.low << ".." << c.high << " tick " << i;
        EXPECT_EQ(ticks.domain.low, ticks.values.front());
        EXPECT_EQ(ticks.domain.high, ticks.values.back());
    }
}

TEST(Ticks, ExtremeSpansNeitherOverflowNorRunAway) {
    const std::pair<double, double> spans[] = {
        {-DBL_MAX, DBL_MAX}, {0, DBL_MAX}, {1e17, 1e17 + 16}, {0, 5e-324}, {-1e300, 1e-300},
    };
    for (auto [low, high] : spans) {
        Ticks ticks = niceTicks(low, high, 5);
        EXPECT_GE(ticks.values.size(), 2u) << low << ".." << high;
        EXPECT_LE(ticks.values.size(), 5u) << low << ".." << high;
        for (double value : ticks.values)
            EXPECT_TRUE(std::isfinite(value)) << low << ".." << high;
        // Covered up to a billionth of a step.
        EXPECT_LE(ticks.domain.low, low + ticks.step * 1e-9) << low << ".." << high;
        EXPECT_GE(ticks.domain.high, high - ticks.step * 1e-9) << low << ".." << high;
        EXPECT_LT(ticks.domain.low, ticks.domain.high);
    }
}

TEST(Ticks, TimeTicksStandAtRoundTimesOfTheWallClock) {
    constexpr double hour = 3600;
    constexpr double day = 86400;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double low;
        double high;
        double utcOffset;
        int maxTicks;
        std::vector<double> values;
    };
    const Case cases[] = {
        {0, hour, 0, 6, {0, 900, 1800, 2700, 3600}},
        {0, hour, 0, 7, {0, 600, 1200, 1800, 2400, 3000, 3600}},
        {100, 700, 0, 10, {120, 180, 240, 300, 360, 420, 480, 540, 600, 660}},
        // Half an hour off UTC: the hours of the wall clock fall on the half hours of the scale.
        {0, hour, 5.5 * hour, 2, {1800}},
        {0, 6 * hour, hour, 3, {2 * hour - hour, 4 * hour - hour, 6 * hour - hour}},
        // Longer than a day's steps allow: whole days.
        {0, 10 * day, 0, 6, {0, 2 * day, 4 * day, 6 * day, 8 * day, 10 * day}},
        // Nothing to mark.
        {100, 50, 0, 5, {}},
        {nan, 50, 0, 5, {}},
        {0, hour, nan, 5, {}},
        {0, std::numeric_limits<double>::infinity(), 0, 5, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeTicks(c.low, c.high, c.utcOffset, c.maxTicks), c.values)
            << c.low << ".." << c.high << " at " << c.utcOffset;

    // Damaged dates far apart: few ticks, every one finite, inside and rising.
    const std::pair<double, double> spans[] = {
        {-1e300, 1e300}, {0, DBL_MAX}, {-DBL_MAX, 0}, {1e17, 1e17 + 16}};
    for (auto [low, high] : spans) {
        auto values = timeTicks(low, high, 3600, 6);
        EXPECT_LE(values.size(), 6u) << low << ".." << high;
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_TRUE(std::isfinite(values[i])) << low << ".." << high;
            EXPECT_GE(values[i], low);
            EXPECT_LE(values[i], high);
            if (i > 0) {
                EXPECT_GT(values[i], values[i - 1]);
            }
        }
    }
}

TEST(Chart, NearestPointOfTheXValues) {
    const std::vector<double> xs{10, 20, 40};
    struct Case {
        double x;
        std::optional<std::size_t> index;
    };
    const Case cases[] = {
        {-100, 0}, {10, 0}, {14.9, 0}, {15, 0}, {15.1, 1}, {29, 1}, {31, 2}, {1000, 2}, {std::nan(""), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nearestIndex(xs, c.x), c.index) << c.x;
    EXPECT_EQ(nearestIndex({}, 3), std::nullopt);

    Chart chart;
    chart.x = {0, 100};
    chart.points = {0, 50, 100};
    // A 200 pixel wide plot starting at 10: pixel 115 is the value 52.5.
    EXPECT_EQ(chart.nearest(QRectF(10, 0, 200, 40), 115), 1u);
    EXPECT_EQ(chart.nearest(QRectF(10, 0, 200, 40), 205), 2u);
}

QImage render(const Chart& chart, QSize size = {100, 50}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    chart.paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

TEST(Chart, StacksAreasFromTheBottomUp) {
    Chart chart;
    chart.x = {0, 10};
    chart.y = {0, 10};
    // A flat efficiency layer of 2 and performance of 4 on top: the total reaches 6.
    chart.layers.push_back(StackedAreas{{0, 10}, {{2, 2}, {4, 4}}, {QColor(Qt::red), QColor(Qt::blue)}});
    QImage image = render(chart);
    // y pixel = 50 - value * 5.
    EXPECT_EQ(image.pixelColor(50, 47), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(50, 35), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(50, 15), QColor(Qt::white));
    // Negative or missing values add nothing: the blue layer sits right on the axis.
    chart.layers = {StackedAreas{{0, 10}, {{-3}, {4, 4}}, {QColor(Qt::red), QColor(Qt::blue)}}};
    QImage bare = render(chart);
    EXPECT_EQ(bare.pixelColor(50, 47), QColor(Qt::blue));
    EXPECT_EQ(bare.pixelColor(50, 28), QColor(Qt::white));
}

TEST(Chart, LinesSkipWhatIsNotANumberAndTheEndRoomStaysFree) {
    Chart chart;
    chart.x = {0, 10};
    chart.y = {0, 10};
    chart.xEndRoom = 20;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    chart.layers.push_back(LineSeries{{0, 5, 10}, {4, nan, 4}, QColor(Qt::red), 3});
    QImage image = render(chart);
    // The scale ends 20 pixels before the right edge: x 10 is pixel 80, and the line stops there.
    EXPECT_DOUBLE_EQ(chart.xScale(QRectF(0, 0, 100, 50)).map(10), 80);
    EXPECT_EQ(image.pixelColor(40, 30), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(90, 30), QColor(Qt::white));
    // Room wider than the plot leaves the scale a point, not reversed.
    chart.xEndRoom = 500;
    EXPECT_DOUBLE_EQ(chart.xScale(QRectF(0, 0, 100, 50)).map(10), 0);

    // A rounded bar leaves its corners open.
    Chart bars;
    bars.x = {0, 10};
    bars.y = {0, 10};
    bars.layers.push_back(Bars{{Bar{2, 8, 0, 10, QColor(Qt::blue), 6}}});
    QImage rounded = render(bars);
    EXPECT_EQ(rounded.pixelColor(50, 25), QColor(Qt::blue));
    EXPECT_EQ(rounded.pixelColor(20, 0), QColor(Qt::white));
}

TEST(Chart, PointsFartherApartThanTheGapAreNotJoined) {
    Chart chart;
    chart.x = {0, 10};
    chart.y = {0, 10};
    // Two stretches, 0 to 2 and 8 to 10, with nothing recorded in between.
    std::vector<double> xs{0, 1, 2, 8, 9, 10};
    chart.layers.push_back(StackedAreas{xs, {{4, 4, 4, 4, 4, 4}}, {QColor(Qt::blue)}, 3});
    chart.layers.push_back(LineSeries{xs, {8, 8, 8, 8, 8, 8}, QColor(Qt::red), 3, 3});
    QImage image = render(chart);
    // x pixel = value * 10; y pixel = 50 - value * 5.
    for (int x : {10, 90}) {
        EXPECT_EQ(image.pixelColor(x, 40), QColor(Qt::blue)) << x;
        EXPECT_EQ(image.pixelColor(x, 10), QColor(Qt::red)) << x;
    }
    EXPECT_EQ(image.pixelColor(50, 40), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(50, 10), QColor(Qt::white));
    // Without a gap the same points are one stretch.
    chart.layers = {StackedAreas{xs, {{4, 4, 4, 4, 4, 4}}, {QColor(Qt::blue)}},
                    LineSeries{xs, {8, 8, 8, 8, 8, 8}, QColor(Qt::red), 3}};
    QImage joined = render(chart);
    EXPECT_EQ(joined.pixelColor(50, 40), QColor(Qt::blue));
    EXPECT_EQ(joined.pixelColor(50, 10), QColor(Qt::red));
}

TEST(Chart, GridBandsBarsAndRulesLandOnTheirValues) {
    Chart chart;
    chart.x = {0, 100};
    chart.y = {0, 10};
    chart.layers.push_back(Bands{{Band{20, 40, QColor(Qt::yellow)}}});
    chart.layers.push_back(Bars{{Bar{60, 80, 0, 4, QColor(Qt::green)}}});
    chart.layers.push_back(GridLines{{5}, QColor(Qt::black)});
    chart.layers.push_back(RuleLine{Qt::Vertical, 90, QColor(Qt::magenta), 1, false});
    QImage image = render(chart);
    EXPECT_EQ(image.pixelColor(30, 10), QColor(Qt::yellow));
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(70, 45), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(70, 10), QColor(Qt::white));
    // The grid line at 5 is one crisp pixel row at y = 25, drawn over the band.
    EXPECT_EQ(image.pixelColor(10, 25), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(30, 25), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(10, 24), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(90, 10), QColor(Qt::magenta));
    EXPECT_EQ(image.pixelColor(88, 10), QColor(Qt::white));
    // The same chart gives the same pixels.
    EXPECT_EQ(render(chart), image);
}

// Where hue alone would tell marks apart, a gap of the ground's colour runs between them: either side of a
// line over an area, between stacked layers and under a band's stripe along the top. A line's gap never cuts
// the line beside it. y pixel = 50 - value * 5; values at pixel centres.
TEST(Chart, GapsSetMarksApartWhereHueAloneWould) {
    const QColor ground(Qt::white);
    const QColor area(Qt::blue);
    Chart chart;
    chart.x = {0, 10};
    chart.y = {0, 10};
    LineSeries crossing{{0, 10}, {4.9, 4.9}, QColor(Qt::red), 1.5};
    crossing.casing = ground;
    chart.layers = {StackedAreas{{0, 10}, {{8, 8}}, {area}}, crossing};
    QImage image = render(chart);
    EXPECT_EQ(image.pixelColor(50, 25), QColor(Qt::red));
    for (int y : {23, 27})
        EXPECT_EQ(image.pixelColor(50, y), ground) << y;
    for (int y : {20, 30})
        EXPECT_EQ(image.pixelColor(50, y), area) << y;

    // Two pixel rows apart, each line whole: the gaps lie under both.
    LineSeries beside{{0, 10}, {4.5, 4.5}, QColor(Qt::green), 1.5};
    beside.casing = ground;
    chart.layers.push_back(beside);
    image = render(chart);
    EXPECT_EQ(image.pixelColor(50, 25), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(50, 27), QColor(Qt::green));

    StackedAreas layers{{0, 10}, {{4, 4}, {4, 4}}, {area, area}};
    layers.separator = ground;
    chart.layers = {layers};
    image = render(chart);
    for (int y : {29, 30})
        EXPECT_EQ(image.pixelColor(50, y), ground) << y;
    for (int y : {25, 35})
        EXPECT_EQ(image.pixelColor(50, y), area) << y;

    chart.x = {0, 100};
    chart.layers = {StackedAreas{{0, 100}, {{10, 10}}, {area}},
                    Bands{{Band{20, 40, QColor(Qt::yellow)}}, 4, ground}};
    image = render(chart);
    for (int y : {0, 3})
        EXPECT_EQ(image.pixelColor(30, y), QColor(Qt::yellow)) << y;
    for (int y : {4, 5})
        EXPECT_EQ(image.pixelColor(30, y), ground) << y;
    EXPECT_EQ(image.pixelColor(30, 8), area);
    EXPECT_EQ(image.pixelColor(10, 2), area);
}

TEST(Chart, DrawsNothingOutsideThePlot) {
    Chart chart;
    chart.x = {0, 10};
    chart.y = {0, 1};
    chart.layers.push_back(StackedAreas{{0, 10}, {{5, 5}}, {QColor(Qt::red)}});
    QImage image(100, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    chart.paint(painter, QRectF(10, 10, 80, 30));
    painter.end();
    EXPECT_EQ(image.pixelColor(50, 20), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(50, 5), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(5, 45), QColor(Qt::white));
}

// Day labels too wide for their slots, as in a large font, are thinned evenly rather than drawn over each
// other: every one where there is room, every second where there is not.
TEST(Chart, XLabelsTooManyForTheWidthAreThinnedEvenly) {
    Chart chart;
    chart.x = {0, 7};
    chart.y = {0, 1};
    QStringList days;
    for (int day = 10; day <= 16; ++day) {
        days << QStringLiteral("Dec %1").arg(day);
        chart.xLabels.push_back(AxisLabel{day - 10 + 0.5, days.back()});
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(13);
    double label = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Dec 16"));
    for (double slot : {label * 1.5, label * 1.05}) {
        double width = 7 * slot;
        testing::TextRecorder recorder(QSize(static_cast<int>(width) + 20, 100));
        QPainter painter(&recorder);
        QRectF plot(10, 0, width, 60);
        chart.paintAround(painter, plot, plot.adjusted(-10, 0, 10, 40), font);
        painter.end();
        if (slot > label * 1.2)
            EXPECT_EQ(recorder.texts(), days) << slot;
        else
            EXPECT_EQ(recorder.texts(), (QStringList{days[0], days[2], days[4], days[6]})) << slot;
    }
}

TEST(ChartView, HoverAndClickPickTheNearestPoint) {
    ChartView view;
    view.setMargins(QMarginsF(10, 0, 10, 0));
    view.resize(120, 40);
    Chart chart;
    chart.x = {0, 100};
    chart.y = {0, 1};
    chart.points = {0, 50, 100};
    view.setChart(chart);
    view.show();
    QSignalSpy hovered(&view, &ChartView::hoveredChanged);
    QSignalSpy clicked(&view, &ChartView::pointClicked);

    // The plot runs from x = 10 to 110: pixel 68 is the value 58.
    QTest::mouseMove(&view, QPoint(68, 20));
    EXPECT_EQ(view.hovered(), 1u);
    QTest::mouseMove(&view, QPoint(105, 20));
    EXPECT_EQ(view.hovered(), 2u);
    // In the margin, outside the plot: nothing.
    QTest::mouseMove(&view, QPoint(4, 20));
    EXPECT_EQ(view.hovered(), std::nullopt);
    EXPECT_EQ(hovered.count(), 3);

    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.front().front().value<std::size_t>(), 0u);

    // Fewer points than the one hovered: the hover goes.
    QTest::mouseMove(&view, QPoint(105, 20));
    chart.points = {0};
    view.setChart(chart);
    EXPECT_EQ(view.hovered(), std::nullopt);
}

TEST(CapacityGauge, FillsItsShareOfTheRange) {
    struct Case {
        double value;
        Range range;
        double fraction;
    };
    const Case cases[] = {
        {0, {0, 1}, 0},   {4, {0, 16}, 0.25}, {16, {0, 16}, 1},           {20, {0, 16}, 1},
        {-2, {0, 16}, 0}, {3, {0, 0}, 0},     {std::nan(""), {0, 16}, 0},
    };
    charts::CapacityGauge gauge;
    for (const auto& c : cases) {
        gauge.setValue(c.value, c.range);
        EXPECT_DOUBLE_EQ(gauge.fraction(), c.fraction) << c.value;
    }
    // Beyond the range the value is kept as given.
    gauge.setValue(20, {0, 16});
    EXPECT_EQ(gauge.value(), 20);

    gauge.resize(100, 6);
    gauge.setTint(QColor(Qt::red));
    gauge.setValue(4, {0, 16});
    QImage image = gauge.grab().toImage();
    EXPECT_EQ(image.pixelColor(12, 3), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(60, 3), QColor(Qt::red));
}

} // namespace
} // namespace pelmora::charts
