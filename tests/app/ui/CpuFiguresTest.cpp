/*
 * Tests of CpuFigures, which turns one CPU load sample, a history of load points and an optional
 * busiest line into row labels and values, load texts, axis domains, grid lines and a stacked
 * chart. Each test calls CpuFigures::of with the fixed sample time and the english or german
 * locale, then checks the rows, whether the chart and its Peak row show, the time and core
 * domains, and the chart's layers. Small helpers build a hybrid machine's load, points at given
 * ages before the sample, and the list of row labels.
 */
#include "app/ui/blocks/CpuFigures.h"
#include "support/Locales.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pelmora {
namespace {

using testing::english;
using testing::german;
// The time every point's age counts back from; the expected time domains below are given relative
// to its seconds.
const Date sampled{800'000'000};

CPULoad hybrid() {
    CPULoad cpu;
    cpu.cores = 12;
    cpu.efficiencyCores = 4;
    cpu.performance = 2.34;
    cpu.efficiency = 0.5;
    cpu.user = 0.15;
    cpu.system = 0.05;
    return cpu;
}

// Each age becomes a point that many seconds before the sample, with performance 1.5 and
// efficiency 0.25; callers pass ages oldest first, so the points run forward in time.
std::vector<LoadPoint> points(std::vector<double> ages) {
    std::vector<LoadPoint> out;
    for (double age : ages)
        out.push_back(LoadPoint{sampled - age, 1.5, 0.25});
    return out;
}

// The row labels in order, so a whole row layout can be compared in one expectation.
std::vector<std::string> labels(const CpuFigures& figures) {
    std::vector<std::string> out;
    for (const auto& row : figures.rows)
        out.push_back(row.label);
    return out;
}

TEST(CpuFigures, PartAndLoadTexts) {
    struct Case {
        double busy;
        int cores;
        const char* english;
        const char* german;
    };
    const Case cases[] = {
        {2.34, 8, "2.3 of 8 cores", "2,3 of 8 cores"},
        {0.5, 4, "0.5 of 4 cores", "0,5 of 4 cores"},
        {0.2, 1, "0.2 of 1 cores", "0,2 of 1 cores"},
        {0, 1, "0.0 of 1 cores", "0,0 of 1 cores"},
        {12, 12, "12.0 of 12 cores", "12,0 of 12 cores"},
        {3.96, 2048, "4.0 of 2048 cores", "4,0 of 2048 cores"},
    };
    for (const auto& c : cases) {
        // One decimal with the locale's separator, whatever the core count; 3.96 rounds up to
        // "4.0".
        EXPECT_EQ(CpuFigures::part(c.busy, c.cores, english), c.english);
        EXPECT_EQ(CpuFigures::part(c.busy, c.cores, german), c.german);
    }
    // The busy cores of the whole machine: (user + system) of every core.
    EXPECT_EQ(CpuFigures::load(hybrid(), english), "2.4 of 12 cores");
    EXPECT_EQ(CpuFigures::load(CPULoad{}, english), "0.0 of 1 cores");
}

TEST(CpuFigures, RowsByKindsOfCore) {
    auto figures = CpuFigures::of(hybrid(), sampled, {}, std::nullopt, english);
    ASSERT_EQ(labels(figures), (std::vector<std::string>{"Performance", "Efficiency"}));
    EXPECT_EQ(figures.rows[0].value, "2.3 of 8 cores");
    EXPECT_EQ(figures.rows[0].square, Tone::accent);
    EXPECT_EQ(figures.rows[1].value, "0.5 of 4 cores");
    EXPECT_EQ(figures.rows[1].square, Tone::gray);
    EXPECT_EQ(CpuFigures::of(hybrid(), sampled, {}, std::nullopt, german).rows[0].value, "2,3 of 8 cores");

    CPULoad single = hybrid();
    single.cores = 5;
    single.efficiencyCores = 1;
    single.efficiency = 0.2;
    EXPECT_EQ(CpuFigures::of(single, sampled, {}, std::nullopt, english).rows[1].value, "0.2 of 1 cores");

    CPULoad plain;
    plain.cores = 8;
    plain.user = 0.125;
    plain.system = 0.3125;
    auto uniform = CpuFigures::of(plain, sampled, {}, std::nullopt, english);
    ASSERT_EQ(labels(uniform), (std::vector<std::string>{"User", "System"}));
    EXPECT_EQ(uniform.rows[0].value, "1 core");
    EXPECT_EQ(uniform.rows[1].value, "2.5 cores");
    EXPECT_FALSE(uniform.rows[0].square);
    // One kind of core: neither the chart's name nor its help speaks of kinds.
    for (const auto& text : {uniform.chartAccessibleName, uniform.chartHelp})
        EXPECT_EQ(text.find("efficiency"), std::string::npos) << text;
    EXPECT_EQ(CpuFigures::of(plain, sampled, {}, std::nullopt, german).rows[1].value, "2,5 cores");

    // Before the first sample: nothing busy on one core.
    auto empty = CpuFigures::of(CPULoad{}, sampled, {}, std::nullopt, english);
    EXPECT_EQ(empty.loadText, "0.0 of 1 cores");
    EXPECT_EQ(labels(empty), (std::vector<std::string>{"User", "System"}));
    EXPECT_EQ(empty.rows[0].value, "0 cores");
}

TEST(CpuFigures, ChartAndPeakFromTwoPoints) {
    struct Case {
        std::size_t points;
        bool chart;
    };
    // Fewer than two points give neither a chart nor a Peak row; two or more give both, and the
    // load text is the same either way.
    for (auto c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{30, true}}) {
        std::vector<double> ages;
        // i counts down from points - 1 to 0, so the ages run a minute apart from the oldest to
        // the newest at 0.
        for (std::size_t i = c.points; i-- > 0;)
            ages.push_back(static_cast<double>(i) * 60);
        auto figures = CpuFigures::of(hybrid(), sampled, points(ages), std::nullopt, english);
        EXPECT_EQ(figures.showsChart, c.chart) << c.points;
        auto rows = labels(figures);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), "Peak"), c.chart ? 1 : 0) << c.points;
        EXPECT_EQ(figures.loadText, "2.4 of 12 cores");
    }
    auto history = points({120, 60, 0});
    // The peak is the highest sum of performance and efficiency in one point: 3.0 + 0.25 = 3.25 at
    // the middle point, shown as "3.2 cores".
    history[1].performance = 3.0;
    auto figures = CpuFigures::of(hybrid(), sampled, history, std::nullopt, english);
    EXPECT_DOUBLE_EQ(CpuFigures::peak(history), 3.25);
    EXPECT_EQ(figures.rows.back().label, "Peak");
    EXPECT_EQ(figures.rows.back().value, "3.2 cores");
    EXPECT_EQ(figures.rows.back().valueHelp, "Highest in the last hour");
    EXPECT_EQ(figures.chartAccessibleValue, figures.loadText + " busy now");
    EXPECT_EQ(figures.chartAccessibleName,
              "CPU load over the last hour, performance cores stacked on efficiency cores");
}

TEST(CpuFigures, TimeAxisAndGridLines) {
    struct Case {
        std::vector<double> ages;
        charts::Range domain;
    };
    // With 4000 seconds of history the axis still spans only the last hour, 3600 seconds back from
    // the sample.
    const Case cases[] = {
        // Shorter than an hour: from the first point, so that the chart fills its width.
        {{600, 300, 0}, {sampled.seconds - 600, sampled.seconds}},
        {{3600, 0}, {sampled.seconds - 3600, sampled.seconds}},
        {{4000, 3500, 0}, {sampled.seconds - 3600, sampled.seconds}},
        // A clock set back: the first point after the sample; the axis ends where it starts.
        {{-50, -20}, {sampled.seconds + 50, sampled.seconds + 50}},
    };
    for (const auto& c : cases) {
        auto figures = CpuFigures::of(hybrid(), sampled, points(c.ages), std::nullopt, english);
        EXPECT_EQ(figures.timeDomain, c.domain) << c.ages.front();
    }
    CPULoad ten;
    ten.cores = 10;
    // Ten cores give the core domain 0 to 10 with grid lines at 0, 5 and 10; a default CPULoad
    // counts as one core, so its domain is 0 to 1.
    auto figures = CpuFigures::of(ten, sampled, points({60, 0}), std::nullopt, english);
    EXPECT_EQ(figures.coreDomain, (charts::Range{0, 10}));
    EXPECT_EQ(figures.gridLines, (std::vector<double>{0, 5, 10}));
    EXPECT_EQ(CpuFigures::of(CPULoad{}, sampled, {}, std::nullopt, english).coreDomain,
              (charts::Range{0, 1}));
}

TEST(CpuFigures, ChartStacksPerformanceOnEfficiency) {
    auto history = points({60, 0});
    auto figures = CpuFigures::of(hybrid(), sampled, history, std::nullopt, english);
    // The y range reaches all 12 cores, with grid lines at 0, 6 and 12; efficiency 0.25 is the
    // lower layer in the first colour and performance 1.5 is stacked over it in the second.
    auto chart = figures.chart(history, Qt::gray, Qt::blue, Qt::black);
    EXPECT_EQ(chart.x, figures.timeDomain);
    EXPECT_EQ(chart.y, (charts::Range{0, 12}));
    ASSERT_EQ(chart.layers.size(), 2u);
    auto grid = std::get<charts::GridLines>(chart.layers[0]);
    EXPECT_EQ(grid.ys, (std::vector<double>{0, 6, 12}));
    auto areas = std::get<charts::StackedAreas>(chart.layers[1]);
    EXPECT_EQ(areas.xs, (std::vector<double>{sampled.seconds - 60, sampled.seconds}));
    EXPECT_EQ(areas.layers, (std::vector<std::vector<double>>{{0.25, 0.25}, {1.5, 1.5}}));
    EXPECT_EQ(areas.colors, (std::vector<QColor>{Qt::gray, Qt::blue}));
}

TEST(CpuFigures, BusiestFromATenthOfACore) {
    struct Case {
        std::optional<BusiestLine> busiest;
        std::optional<std::string> value;
    };
    // A busiest value of 250 reads as 2.5 cores and 100 as 1 core; below 10, as with 9.99, no
    // Busiest row is added.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {BusiestLine{"Builder", 9.99}, std::nullopt},
        {BusiestLine{"Builder", 10.0}, "Builder, 0.1 cores"},
        {BusiestLine{"Editor", 250}, "Editor, 2.5 cores"},
        {BusiestLine{"Editor", 100}, "Editor, 1 core"},
    };
    for (const auto& c : cases) {
        auto figures = CpuFigures::of(hybrid(), sampled, points({60, 0}), c.busiest, english);
        auto rows = labels(figures);
        ASSERT_EQ(rows.back() == "Busiest", c.value.has_value());
        if (c.value) {
            EXPECT_EQ(figures.rows.back().value, *c.value);
        }
    }
    // Built from a locale name rather than the german helper, and with no history, the Busiest row
    // still takes the comma decimal.
    auto german = CpuFigures::of(hybrid(), sampled, {}, BusiestLine{"Editor", 250}, Locale{"de_DE"});
    EXPECT_EQ(german.rows.back().value, "Editor, 2,5 cores");
}

} // namespace
} // namespace pelmora
