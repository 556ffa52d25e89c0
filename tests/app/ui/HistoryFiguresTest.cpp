/*
 * Checks the figures of the history section against moments placed a set number of seconds from
 * the fixed now of the test support: which stored values name a range, which moments fall inside a
 * look-back, where the time domain lies, which moment has the focus, how pressure shades bands,
 * how scales, marks and labels come out, and which layers and legends the memory and CPU charts
 * carry. HistoryFigures::of builds the figures from the moments, the present and an optional
 * selected date, and the chart, legend and line methods then read from its result; the static
 * helpers are tested on their own. Most tests are tables of cases run through one loop, and each
 * expectation is tagged with the case's name or inputs so a failure names its case.
 */
#include "app/ui/history/HistoryFigures.h"
#include "app/ui/history/HistoryRange.h"
#include "support/Dates.h"
#include "support/Units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pelmora {
namespace {

using testing::GiB;
using testing::now;

// A moment on a machine of 16 GiB with 8 GiB used and 8 cores, dated that many seconds before now;
// a negative age puts it after now. Pressure defaults to 1, which the band test shows shades
// nothing.
Moment at(double secondsBeforeNow, std::int64_t pressure = 1) {
    Moment moment;
    moment.date = now - secondsBeforeNow;
    moment.total = 16 * GiB;
    moment.used = 8 * GiB;
    moment.pressure = pressure;
    moment.cores = 8;
    return moment;
}

// The pointers address the vector's own elements, so they hold only while that vector lives
// unchanged; every caller keeps its vector alive for as long as it uses them.
std::vector<const Moment*> pointers(const std::vector<Moment>& moments) {
    std::vector<const Moment*> out;
    for (const auto& moment : moments)
        out.push_back(&moment);
    return out;
}

TEST(HistoryRange, StoredValuesReadBackAndOthersFallToSixHours) {
    struct Case {
        std::int64_t stored;
        HistoryRange range;
    };
    // Three stored values name a range and three do not (zero, twelve, a negative); the setting
    // reads each unknown one as six hours, while historyRangeFromRawValue gives nothing for the
    // unknown value 2. Six hours is 6 × 3600 = 21600 seconds.
    const Case cases[] = {
        {1, HistoryRange::hour},     {6, HistoryRange::sixHours},  {24, HistoryRange::day},
        {0, HistoryRange::sixHours}, {12, HistoryRange::sixHours}, {-1, HistoryRange::sixHours},
    };
    for (const auto& c : cases)
        EXPECT_EQ(historyRangeSetting(c.stored), c.range) << c.stored;
    EXPECT_FALSE(historyRangeFromRawValue(2));
    EXPECT_EQ(label(HistoryRange::day), "24 Hours");
    EXPECT_EQ(lookBack(HistoryRange::sixHours), 21600);
}

TEST(HistoryFigures, ShownMomentsStartExactlyAtTheLookBack) {
    struct Case {
        HistoryRange range;
        std::vector<double> ages;
        std::size_t shown;
        bool charts;
    };
    // With an hour's look-back, ages 3600, 60 and 0 all show because 3600 sits on the bound, while
    // 3601 drops out and leaves two. A single moment inside the look-back shows but draws no
    // charts, as does an empty list, so these cases need two shown moments for charts.
    const Case cases[] = {
        // The bound is inclusive.
        {HistoryRange::hour, {3600, 60, 0}, 3, true},    {HistoryRange::hour, {3601, 60, 0}, 2, true},
        {HistoryRange::hour, {7200, 3601, 0}, 1, false}, {HistoryRange::sixHours, {21600, 0}, 2, true},
        {HistoryRange::day, {86401, 86400}, 1, false},   {HistoryRange::day, {}, 0, false},
    };
    for (const auto& c : cases) {
        std::vector<Moment> moments;
        for (double age : c.ages)
            moments.push_back(at(age));
        auto figures = HistoryFigures::of(moments, now, c.range, std::nullopt);
        EXPECT_EQ(figures.shown.size(), c.shown) << label(c.range) << " " << c.ages.size();
        EXPECT_EQ(figures.showsCharts, c.charts) << label(c.range) << " " << c.ages.size();
    }
}

TEST(HistoryFigures, DomainSpansTheDataEvenWhenTheClockWentBack) {
    struct Case {
        const char* name;
        std::vector<double> ages;
        double low;
        double high;
    };
    // The expected domain runs from the oldest moment to the later of now and the newest moment:
    // ages −300 and −240 give now+240 to now+300, and dates out of order (ages 100, 3000, 50)
    // still give now−3000 to now, so the input needs no order.
    const Case cases[] = {
        // Two hours of history under a look-back of a day: those two hours up to the latest sample.
        {"short history", {7200, 3600, 60}, -7200, 0},
        {"newest moment is now", {600, 0}, -600, 0},
        // Moments after now: the newest lies beyond the latest sample.
        {"moments after now", {-300, -240}, 240, 300},
        {"dates run backwards", {100, 3000, 50}, -3000, 0},
    };
    for (const auto& c : cases) {
        std::vector<Moment> moments;
        for (double age : c.ages)
            moments.push_back(at(age));
        auto figures = HistoryFigures::of(moments, now, HistoryRange::day, std::nullopt);
        ASSERT_TRUE(figures.showsCharts) << c.name;
        EXPECT_EQ(figures.domain.low, (now + c.low).seconds) << c.name;
        EXPECT_EQ(figures.domain.high, (now + c.high).seconds) << c.name;
        EXPECT_LT(figures.domain.low, figures.domain.high) << c.name;
    }
}

TEST(HistoryFigures, FocusIsTheNearestMomentTheOlderOfATie) {
    // Moments a minute apart.
    std::vector<Moment> moments{at(180), at(120), at(60), at(0)};
    auto shown = pointers(moments);
    struct Case {
        std::optional<double> selectedAge;
        std::size_t focus;
    };
    // Age 125 lies 5 s from the moment at 120 and 65 s from the one at 60, so index 1; age 90 lies
    // 30 s from both and takes the older; ages beyond either end fall to the first or last moment,
    // and no selection means the last.
    const Case cases[] = {
        {std::nullopt, 3},
        {120, 1},
        {125, 1},
        // Halfway between: the older one.
        {90, 1},
        {89.9, 2},
        // Before the first and after the last.
        {10'000, 0},
        {-10'000, 3},
    };
    for (const auto& c : cases) {
        std::optional<Date> selected;
        if (c.selectedAge)
            selected = now - *c.selectedAge;
        EXPECT_EQ(HistoryFigures::nearest(shown, selected), c.focus) << c.selectedAge.value_or(-1);
    }
    // An empty list of shown moments has no nearest, whatever the date.
    EXPECT_FALSE(HistoryFigures::nearest({}, now));
}

TEST(HistoryFigures, LatestWhenTheFocusEqualsTheNewestMoment) {
    std::vector<Moment> moments{at(180), at(120), at(60), at(0)};
    EXPECT_TRUE(HistoryFigures::of(moments, now, HistoryRange::hour, std::nullopt).isLatest);
    // A selection after every moment falls to the newest, so the figures are still the latest.
    EXPECT_TRUE(HistoryFigures::of(moments, now, HistoryRange::hour, now + 500).isLatest);
    // Now−61 lies 1 s from the moment at now−60 and 59 s from the one at now, so the focus is that
    // older moment.
    auto picked = HistoryFigures::of(moments, now, HistoryRange::hour, now - 61);
    EXPECT_FALSE(picked.isLatest);
    EXPECT_EQ(picked.focused().date, now - 60);
    // A moment equal to the newest in every field is the latest too.
    std::vector<Moment> twins{at(0), at(0)};
    // The selection now−1 ties between the two twins and takes the older, index 0, yet isLatest
    // holds, so the test expects the comparison to be by value rather than by position.
    EXPECT_TRUE(HistoryFigures::of(twins, now, HistoryRange::hour, now - 1).isLatest);
}

TEST(HistoryFigures, PressureBandsRunFromEachPressuredMomentToTheNext) {
    struct Case {
        std::vector<std::int64_t> pressures;
        std::vector<PressureBand> bands;
    };
    // Moment i is dated t(i), one minute after moment i−1, so each expected band is one minute
    // wide.
    auto t = [](int i) { return now + 60.0 * i; };
    // A moment of pressure 2 opens a warning band and one of 4 a critical band, each up to the
    // next moment's date; in the first case moments 1, 2 and 3 give three bands, and the two
    // warning bands side by side stay separate.
    const Case cases[] = {
        {{1, 2, 2, 4, 1},
         {{t(1), t(2), Pressure::warning},
          {t(2), t(3), Pressure::warning},
          {t(3), t(4), Pressure::critical}}},
        // The last moment opens no band.
        {{1, 1, 4}, {}},
        // Anything but 2 and 4 shades nothing.
        {{0, 3, 8, -1, 1}, {}},
        {{4, 1}, {{t(0), t(1), Pressure::critical}}},
    };
    for (const auto& c : cases) {
        std::vector<Moment> moments;
        for (std::size_t i = 0; i < c.pressures.size(); ++i) {
            Moment moment = at(0, c.pressures[i]);
            moment.date = t(static_cast<int>(i));
            moments.push_back(moment);
        }
        EXPECT_EQ(HistoryFigures::pressureBands(pointers(moments)), c.bands) << c.pressures.size();
    }
}

TEST(HistoryFigures, TopsGiveAScaleEvenOfNothing) {
    Moment big = at(0);
    big.swapUsed = 20 * GiB;
    Moment empty;
    Moment manyCores = at(0);
    manyCores.cores = 10;
    manyCores.performance.reset();
    struct Case {
        const char* name;
        std::vector<Moment> moments;
        double memoryTop;
        double cpuTop;
    };
    // Memory tops are in GiB: the larger of total and swap used, so 20 GiB of swap over a 16 GiB
    // total gives 20. The CPU top is the core count, taken here also from a moment without the
    // performance split. Unknown figures or no moments give a top of 1, never 0.
    const Case cases[] = {
        {"swap above total", {at(60), big}, 20, 8},
        {"total", {at(60), at(0)}, 16, 8},
        {"nothing known", {empty, empty}, 1, 1},
        {"no moments", {}, 1, 1},
        // A moment without the split of cores still counts.
        {"cores without split", {at(0), manyCores}, 16, 10},
    };
    for (const auto& c : cases) {
        auto shown = pointers(c.moments);
        EXPECT_DOUBLE_EQ(HistoryFigures::memoryTopOf(shown), c.memoryTop) << c.name;
        EXPECT_DOUBLE_EQ(HistoryFigures::cpuTopOf(shown), c.cpuTop) << c.name;
    }
}

TEST(HistoryFigures, AxisLabels) {
    Locale english{"en_US"};
    struct MemoryCase {
        double value;
        std::optional<std::string> text;
    };
    // The fraction is dropped, not rounded: 0.5 shows as 0 GB and 1.5 as 1 GB. NaN gives no label,
    // and a value far beyond any real memory still gives a finite text.
    const MemoryCase memory[] = {
        {0, "0 GB"},
        {0.5, "0 GB"},
        {1.5, "1 GB"},
        {16, "16 GB"},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {1e300, "9,200,000,000,000,000,000 GB"},
    };
    for (const auto& c : memory)
        EXPECT_EQ(HistoryFigures::memoryLabel(c.value, english), c.text) << c.value;
    // The unit stays English beside the figures of the locale, as in every memory figure of the section.
    struct LocaleCase {
        const char* locale;
        const char* memory;
        const char* cpu;
    };
    // Grouping and decimal marks follow the locale (a narrow no-break space groups thousands in
    // French), while these cases keep Western digits for Arabic in Egypt; 1234.5 drops its half
    // here too.
    const LocaleCase locales[] = {
        {"en_GB", "1,234 GB", "1.5 cores"},
        {"de_DE", "1.234 GB", "1,5 cores"},
        {"fr_FR", "1\u202f234 GB", "1,5 cores"},
        {"ar_EG", "1,234 GB", "1.5 cores"},
    };
    for (const auto& c : locales) {
        EXPECT_EQ(HistoryFigures::memoryLabel(1234.5, Locale{c.locale}), c.memory) << c.locale;
        EXPECT_EQ(HistoryFigures::cpuLabel(1.5, Locale{c.locale}), c.cpu) << c.locale;
    }

    struct CpuCase {
        double top;
        std::vector<std::string> texts;
    };
    // The marks are 0, half the top and the top; zero carries no unit, and exactly one core takes
    // the singular.
    const CpuCase cpu[] = {
        {10, {"0", "5 cores", "10 cores"}},
        {1, {"0", "0.5 cores", "1 core"}},
        {3, {"0", "1.5 cores", "3 cores"}},
    };
    for (const auto& c : cpu) {
        std::vector<std::string> texts;
        for (double mark : HistoryFigures::cpuMarks(c.top))
            texts.push_back(HistoryFigures::cpuLabel(mark, english).value_or("-"));
        EXPECT_EQ(texts, c.texts) << c.top;
    }
    EXPECT_FALSE(HistoryFigures::cpuLabel(std::numeric_limits<double>::quiet_NaN(), english));

    // The memory marks stay within the scale, which ends at the top.
    for (double top : {1.0, 16.0, 20.0, 7.3, 1e-9, 1e15}) {
        auto marks = HistoryFigures::memoryMarks(top);
        ASSERT_FALSE(marks.empty()) << top;
        EXPECT_EQ(marks.front(), 0) << top;
        EXPECT_LE(marks.back(), top) << top;
        EXPECT_LE(marks.size(), 6u) << top;
    }
}

TEST(HistoryFigures, ChartsPlotTheSeriesInGigabytesAndPointsByDate) {
    // The first moment has pressure 4, so the memory chart carries one critical band between the
    // first two moments, from the band colour whose red channel is 255 at about 15% opacity.
    std::vector<Moment> moments{at(120, 4), at(60), at(0)};
    moments[0].compressed = GiB;
    moments[0].swapUsed = 2 * GiB;
    moments[1].performance = 3;
    moments[1].efficiency = std::nullopt;
    moments[2].performance = 2;
    moments[2].efficiency = 1.5;
    // The selection now−60 lands on the middle moment, so the dashed focus rule stands at its
    // date.
    auto figures = HistoryFigures::of(moments, now, HistoryRange::hour, now - 60);
    HistoryFigures::Colors colors{Qt::blue, QColor(255, 128, 0), Qt::magenta,  Qt::gray,  Qt::yellow,
                                  Qt::red,  Qt::lightGray,       Qt::darkGray, Qt::black, Qt::white};
    HistoryFigures::Axis axis{0, 6, Locale{"en_US"}, "UTC"};

    auto memory = figures.memoryChart(colors, axis);
    EXPECT_EQ(memory.y.high, 16);
    EXPECT_EQ(memory.xEndRoom, HistoryFigures::endRoom);
    EXPECT_EQ(memory.points, (std::vector<double>{(now - 120).seconds, (now - 60).seconds, now.seconds}));
    const charts::Bands* bands = nullptr;
    const charts::StackedAreas* used = nullptr;
    std::vector<const charts::LineSeries*> lines;
    const charts::RuleLine* focus = nullptr;
    // A later layer of the same kind replaces an earlier one in these pointers, while lines keep
    // every LineSeries in layer order, compressed before swap.
    for (const auto& layer : memory.layers) {
        if (auto* b = std::get_if<charts::Bands>(&layer))
            bands = b;
        if (auto* a = std::get_if<charts::StackedAreas>(&layer))
            used = a;
        if (auto* l = std::get_if<charts::LineSeries>(&layer))
            lines.push_back(l);
        if (auto* r = std::get_if<charts::RuleLine>(&layer); r && r->dashed)
            focus = r;
    }
    ASSERT_TRUE(bands && used && focus);
    ASSERT_EQ(bands->bands.size(), 1u);
    EXPECT_EQ(bands->bands[0].color.red(), 255);
    EXPECT_NEAR(bands->bands[0].color.alphaF(), 0.15, 0.01);
    // Used memory is 8 GiB in each moment; compressed and swap are 1 and 2 GiB in the first moment
    // only, so their lines read 1, 0, 0 and 2, 0, 0.
    EXPECT_EQ(used->layers.at(0), (std::vector<double>{8, 8, 8}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->ys, (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(lines[1]->ys, (std::vector<double>{2, 0, 0}));
    EXPECT_EQ(focus->at, (now - 60).seconds);
    std::vector<std::string> yTexts;
    for (const auto& label : memory.yLabels)
        yTexts.push_back(label.text.toStdString());
    EXPECT_EQ(yTexts.front(), "0 GB");

    // Only moments with the split draw CPU areas, efficiency below performance.
    auto cpu = figures.cpuChart(colors, axis);
    // The CPU scale tops out at the 8 cores.
    EXPECT_EQ(cpu.y.high, 8);
    const charts::StackedAreas* areas = nullptr;
    for (const auto& layer : cpu.layers)
        if (auto* a = std::get_if<charts::StackedAreas>(&layer))
            areas = a;
    ASSERT_TRUE(areas);
    // The first moment, given no performance figure here, is left out, while the middle one, with
    // performance 3 and no efficiency, still draws with efficiency 0; layer 0 is efficiency and
    // layer 1 performance stacked over it.
    EXPECT_EQ(areas->xs, (std::vector<double>{(now - 60).seconds, now.seconds}));
    EXPECT_EQ(areas->layers.at(0), (std::vector<double>{0, 1.5}));
    EXPECT_EQ(areas->layers.at(1), (std::vector<double>{3, 2}));
}

TEST(HistoryFigures, TimeWithoutMomentsIsAGapAndTheLegendsNameTheSeries) {
    // The step from age 540 to age 60 is 480 s, far past the two minutes, so each series breaks
    // there.
    std::vector<Moment> moments{at(600), at(540), at(60), at(0)};
    for (auto& moment : moments)
        moment.performance = 1;
    auto figures = HistoryFigures::of(moments, now, HistoryRange::hour, std::nullopt);
    HistoryFigures::Colors colors{Qt::blue, QColor(255, 128, 0), Qt::magenta,  Qt::gray,  Qt::yellow,
                                  Qt::red,  Qt::lightGray,       Qt::darkGray, Qt::black, Qt::white};
    HistoryFigures::Axis axis{0, 6, Locale{"en_US"}, "UTC"};
    // Every series stops at a step of more than two minutes; a step of exactly two is still joined.
    EXPECT_EQ(HistoryFigures::gapAfter, 120);
    // Both charts are checked, and every area and line layer in them must carry the same gap.
    for (const auto& chart : {figures.memoryChart(colors, axis), figures.cpuChart(colors, axis)})
        for (const auto& layer : chart.layers) {
            if (auto* area = std::get_if<charts::StackedAreas>(&layer)) {
                EXPECT_EQ(area->gap, HistoryFigures::gapAfter);
            }
            if (auto* line = std::get_if<charts::LineSeries>(&layer)) {
                EXPECT_EQ(line->gap, HistoryFigures::gapAfter);
            }
        }

    auto texts = [](const std::vector<HistoryFigures::LegendEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& entry : entries)
            out.push_back(entry.text);
        return out;
    };
    EXPECT_EQ(texts(HistoryFigures::memoryLegend(colors)),
              (std::vector<std::string>{"Used", "Compressed", "Swap"}));
    EXPECT_EQ(HistoryFigures::memoryLegend(colors)[1].color, colors.orange);
    // With no moment recording efficiency, a machine told it has two kinds of core still gets a
    // single entry.
    EXPECT_EQ(texts(figures.cpuLegend(colors, true)), (std::vector<std::string>{"All cores"}));
    moments[3].efficiency = 0.5;
    auto split = HistoryFigures::of(moments, now, HistoryRange::hour, std::nullopt);
    // Kinds of core only where the machine has two, whatever the moments recorded.
    EXPECT_EQ(texts(split.cpuLegend(colors, true)),
              (std::vector<std::string>{"Performance cores", "Efficiency cores"}));
    EXPECT_EQ(texts(split.cpuLegend(colors, false)), (std::vector<std::string>{"All cores"}));
    // Each swatch is the colour of its area in the chart.
    auto cpu = split.cpuChart(colors, axis);
    for (const auto& layer : cpu.layers)
        if (auto* area = std::get_if<charts::StackedAreas>(&layer)) {
            // The legend lists performance first, yet its swatch is the second area colour, since
            // efficiency is stacked at the bottom.
            EXPECT_EQ(split.cpuLegend(colors, true)[0].color, area->colors[1]);
            EXPECT_EQ(split.cpuLegend(colors, true)[1].color, area->colors[0]);
        }
}

// A look-back recorded only in part says how much of it is; one recorded to within a gap of its length
// says nothing.
TEST(HistoryFigures, SaysHowMuchIsRecordedWhileThatIsLessThanTheLookBack) {
    struct Case {
        HistoryRange range;
        double recorded;
        std::optional<std::string> text;
    };
    // The text goes once the recording comes within two minutes of the look-back: 21600 − 121 s
    // still says 5 hours and 57 minutes, with the 59 seconds dropped, while 21600 − 120 s says
    // nothing. For an hour, 57 minutes is shown and 59 is not. A part that is zero is left out, as
    // in 3 hours.
    const Case cases[] = {
        {HistoryRange::sixHours, 120, "Recorded so far: 2 minutes of the last 6 hours."},
        {HistoryRange::sixHours, 90 * 60 + 59, "Recorded so far: 1 hour and 30 minutes of the last 6 hours."},
        {HistoryRange::sixHours, 6 * 3600 - 121,
         "Recorded so far: 5 hours and 57 minutes of the last 6 hours."},
        {HistoryRange::sixHours, 6 * 3600 - 120, std::nullopt},
        {HistoryRange::sixHours, 6 * 3600, std::nullopt},
        {HistoryRange::hour, 57 * 60, "Recorded so far: 57 minutes of the last hour."},
        {HistoryRange::hour, 59 * 60, std::nullopt},
        {HistoryRange::day, 3 * 3600, "Recorded so far: 3 hours of the last 24 hours."},
    };
    for (const auto& c : cases) {
        // The domain spans exactly the recorded seconds, ending at now.
        charts::Range domain{(now - c.recorded).seconds, now.seconds};
        EXPECT_EQ(HistoryFigures::recordedSoFar(domain, now, c.range, Locale{"en_US"}), c.text)
            << static_cast<int>(c.range) << " " << c.recorded;
    }
}

// The memory chart draws, and its legend names, compressed memory and swap where the machine has them now
// or a shown moment recorded some; a machine with neither shows used memory alone.
TEST(HistoryFigures, MemoryLinesAreThoseTheMachineHasOrTheMomentsRecorded) {
    struct Case {
        const char* name;
        bool compressedNow;
        bool hasSwap;
        std::uint64_t compressedThen;
        std::uint64_t swapThen;
        std::vector<std::string> legend;
    };
    // Only the first moment takes the recorded compressed memory and swap, which is enough for a
    // line to be drawn even when the machine has neither now.
    const Case cases[] = {
        {"neither", false, false, 0, 0, {"Used"}},
        {"both now", true, true, 0, 0, {"Used", "Compressed", "Swap"}},
        {"swap only", false, true, 0, 0, {"Used", "Swap"}},
        {"compressor only", true, false, 0, 0, {"Used", "Compressed"}},
        {"both before, neither now", false, false, GiB, GiB, {"Used", "Compressed", "Swap"}},
    };
    HistoryFigures::Colors colors{Qt::blue, QColor(255, 128, 0), Qt::magenta,  Qt::gray,  Qt::yellow,
                                  Qt::red,  Qt::lightGray,       Qt::darkGray, Qt::black, Qt::white};
    HistoryFigures::Axis axis{0, 6, Locale{"en_US"}, "UTC"};
    for (const auto& c : cases) {
        std::vector<Moment> moments{at(120), at(60), at(0)};
        moments[0].compressed = c.compressedThen;
        moments[0].swapUsed = c.swapThen;
        auto figures = HistoryFigures::of(moments, now, HistoryRange::hour, std::nullopt);
        // The line set chosen here feeds both the legend and the chart, so the two cannot
        // disagree.
        auto lines = figures.memoryLines(c.compressedNow, c.hasSwap);
        std::vector<std::string> legend;
        for (const auto& entry : HistoryFigures::memoryLegend(colors, lines))
            legend.push_back(entry.text);
        EXPECT_EQ(legend, c.legend) << c.name;
        // Each line in the colour its swatch shows.
        std::vector<QColor> drawn;
        for (const auto& layer : figures.memoryChart(colors, axis, lines).layers)
            if (auto* line = std::get_if<charts::LineSeries>(&layer))
                drawn.push_back(line->color);
        std::vector<QColor> named;
        for (const auto& entry : HistoryFigures::memoryLegend(colors, lines))
            if (entry.text != "Used")
                named.push_back(entry.color);
        EXPECT_EQ(drawn, named) << c.name;
    }
}

} // namespace
} // namespace pelmora
