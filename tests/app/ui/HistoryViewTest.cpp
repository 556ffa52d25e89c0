#include "ChartPixels.h"
#include "UiWorld.h"

#include "app/model/text/Format.h"
#include "app/support/LongLog.h"
#include "app/ui/blocks/CpuFigures.h"
#include "app/ui/charts/ChartView.h"
#include "app/ui/common/ElidedLabel.h"
#include "app/ui/common/EmptyState.h"
#include "app/ui/common/SegmentedPicker.h"
#include "app/ui/common/Tone.h"
#include "app/ui/history/HistoryView.h"
#include "app/ui/history/HolderList.h"
#include "app/ui/history/MomentDetail.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <limits>

namespace pelmora {
namespace {

using testing::pixelAt;

TEST(HistoryView, EmptyUntilTwoMomentsFallIntoTheLookBack) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start());
    HistoryView view(world.model().processLines(), world.model().machineHistory(),
                     world.model().activityLog(), world.model().settings());
    view.show();
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_EQ(view.emptyState()->title(), "History Builds Up");
    EXPECT_EQ(
        view.emptyState()->description(),
        "Pelmora records memory, swap and CPU once a minute and keeps the last 24 hours, so this fills in "
        "as it runs.");
    // The picker is there in the empty state too, on the stored look-back.
    EXPECT_TRUE(view.rangePicker()->isVisibleTo(&view));
    EXPECT_EQ(view.rangePicker()->current(), 6);
}

// A fresh start charts the minutes recorded under a look-back of hours: a line above the charts says so,
// until the look-back is recorded.
TEST(HistoryView, AFreshStartSaysHowMuchIsRecordedYet) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start());
    ASSERT_TRUE(world.h.tickAfter(60));
    ASSERT_TRUE(world.h.tickAfter(60));
    HistoryView view(world.model().processLines(), world.model().machineHistory(),
                     world.model().activityLog(), world.model().settings());
    view.resize(1000, 900);
    view.show();
    ASSERT_FALSE(view.showsEmptyState());
    QLabel* note = view.recordedNote();
    EXPECT_TRUE(note->isVisibleTo(&view));
    EXPECT_EQ(note->text(), "Recorded so far: 2 minutes of the last 6 hours.");
    EXPECT_GE(note->width(), note->fontMetrics().horizontalAdvance(note->text()));
    EXPECT_LT(note->geometry().bottom(), view.memoryChart()->mapTo(note->parentWidget(), QPoint()).y());

    view.rangePicker()->segment(1)->click();
    EXPECT_EQ(note->text(), "Recorded so far: 2 minutes of the last hour.");
}

TEST(HistoryView, DemoWorldShowsBandsAndTheNewestMoment) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start(true));
    AppModel& model = world.model();
    HistoryView view(model.processLines(), model.machineHistory(), model.activityLog(), model.settings());
    view.resize(1000, 900);
    view.show();
    ASSERT_FALSE(view.showsEmptyState());

    const auto& figures = view.figures();
    Date now = model.processLines().snapshot().date;
    // Six hours of moments a minute apart, both ends included: nothing to say of what is recorded.
    EXPECT_EQ(figures.shown.size(), 361u);
    EXPECT_FALSE(view.recordedNote()->isVisibleTo(&view));
    EXPECT_EQ(figures.domain.low, (now - 6 * 3600).seconds);
    EXPECT_EQ(figures.domain.high, now.seconds);
    EXPECT_TRUE(figures.isLatest);
    EXPECT_EQ(view.detail()->heading()->text().left(8), "Latest, ");
    EXPECT_FALSE(view.detail()->hint()->isVisibleTo(&view));
    EXPECT_GT(view.detail()->largest()->shownRows(), 0u);
    // Of the demo's rule actions only the one seven minutes ago lies in the quarter hour before.
    ASSERT_TRUE(view.detail()->rulesBlock()->isVisibleTo(&view));
    ASSERT_EQ(view.detail()->figures().rules.size(), 1u);
    EXPECT_EQ(view.detail()->ruleRows().at(0).text->fullText(), "Terminated: node");

    // The demo's memory was tight for the last twenty minutes: a yellow band there and nowhere else.
    ASSERT_FALSE(figures.bands.empty());
    EXPECT_EQ(figures.bands.front().start, now - 20 * 60);
    EXPECT_EQ(figures.bands.back().end, now);
    charts::ChartView& memory = *view.memoryChart();
    // Above the used area, which tops out below 15.6 GB of the 16.
    double clear = 15.85;
    QColor band = pixelAt(memory, (now - 600).seconds, clear);
    QColor plain = pixelAt(memory, (now - 3 * 3600).seconds, clear);
    EXPECT_LT(band.blue(), plain.blue() - 10)
        << band.name().toStdString() << " " << plain.name().toStdString();
    EXPECT_GT(band.red(), band.blue()) << band.name().toStdString();
    EXPECT_GT(band.green(), band.blue()) << band.name().toStdString();

    // The used area fills from zero in the accent colour.
    QColor accent = toneColor(Tone::accent, view.palette());
    QColor used = pixelAt(memory, (now - 3 * 3600).seconds, 0.05);
    QColor above = pixelAt(memory, (now - 3 * 3600).seconds, clear);
    auto towardAccent = [&](QColor c) {
        return std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
               std::abs(c.blue() - accent.blue());
    };
    EXPECT_LT(towardAccent(used), towardAccent(above)) << used.name().toStdString();

    // The CPU chart stacks performance on efficiency.
    charts::ChartView& cpu = *view.cpuChart();
    const Moment& twoAgo = *figures.shown.at(figures.shown.size() - 3);
    ASSERT_EQ(twoAgo.date, now - 120);
    QColor efficiency = pixelAt(cpu, (now - 120).seconds, *twoAgo.efficiency / 2);
    QColor performance = pixelAt(cpu, (now - 120).seconds, *twoAgo.efficiency + *twoAgo.performance / 2);
    EXPECT_LT(towardAccent(performance), towardAccent(efficiency))
        << performance.name().toStdString() << " " << efficiency.name().toStdString();
}

TEST(HistoryView, PickingAMomentFocusesItAndAnotherRangeLetsItGo) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start(true));
    AppModel& model = world.model();
    HistoryView view(model.processLines(), model.machineHistory(), model.activityLog(), model.settings());
    view.resize(1000, 900);
    view.show();
    ASSERT_FALSE(view.showsEmptyState());
    Date now = model.processLines().snapshot().date;

    // A click an hour back in the memory chart.
    charts::ChartView& memory = *view.memoryChart();
    QRectF plot = memory.plotRect();
    double x = memory.chart().xScale(plot).map((now - 3600).seconds);
    QTest::mouseClick(&memory, Qt::LeftButton, {},
                      QPoint(static_cast<int>(x), static_cast<int>(plot.center().y())));
    ASSERT_TRUE(view.selected());
    EXPECT_NEAR(*view.selected() - now, -3600, 120);
    EXPECT_FALSE(view.figures().isLatest);
    EXPECT_EQ(view.figures().focused().date, *view.selected());
    EXPECT_TRUE(view.detail()->hint()->isVisibleTo(&view));
    EXPECT_NE(view.detail()->heading()->text().left(8), "Latest, ");
    // Both charts mark the picked moment.
    for (charts::ChartView* chart : {view.memoryChart(), view.cpuChart()}) {
        bool marked = false;
        for (const auto& layer : chart->chart().layers)
            if (auto* rule = std::get_if<charts::RuleLine>(&layer); rule && rule->dashed)
                marked = rule->at == view.selected()->seconds;
        EXPECT_TRUE(marked);
    }

    // Choosing the same look-back again keeps the pick; another one lets it go.
    view.rangePicker()->segment(6)->click();
    EXPECT_TRUE(view.selected());
    view.rangePicker()->segment(1)->click();
    EXPECT_EQ(model.settings().historyRange(), 1);
    EXPECT_EQ(view.range(), HistoryRange::hour);
    EXPECT_FALSE(view.selected());
    EXPECT_TRUE(view.figures().isLatest);
    EXPECT_EQ(view.figures().shown.size(), 61u);
    EXPECT_EQ(view.detail()->heading()->text().left(8), "Latest, ");
}

QStringList historyLegendTexts(const QWidget* legend) {
    QStringList texts;
    for (const QLabel* label : legend->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts;
}

// A rule in Log Only logged 6,000 processes over the last two hours: the list holds the newest 5,000, so
// the actions around a moment an hour and 50 minutes ago come from the file, the newest few of them and
// how many more there are.
TEST(HistoryView, TheRulesAroundAnOldMomentComeFromTheWholeLog) {
    testing::UiWorld world;
    Date now = world.h.clock->now();
    std::string history;
    for (int minute = 180; minute >= 1; --minute) {
        Moment moment;
        moment.date = now - minute * 60.0;
        moment.total = 16 * testing::GiB;
        moment.used = 6 * testing::GiB;
        moment.cores = 2;
        history += json::compact(moment.toJson()) + "\n";
    }
    world.h.home.write(".local/share/Pelmora/history.jsonl", history);
    world.h.home.write(".local/share/Pelmora/activity.jsonl", testing::LongLog::text(now, 6000, 7200));
    ASSERT_TRUE(world.start());
    AppModel& model = world.model();
    HistoryView view(model.processLines(), model.machineHistory(), model.activityLog(), model.settings());
    view.resize(1000, 900);
    view.show();
    ASSERT_FALSE(view.showsEmptyState());

    charts::ChartView& memory = *view.memoryChart();
    QRectF plot = memory.plotRect();
    double x = memory.chart().xScale(plot).map((now - 110 * 60).seconds);
    QTest::mouseClick(&memory, Qt::LeftButton, {},
                      QPoint(static_cast<int>(x), static_cast<int>(plot.center().y())));
    ASSERT_TRUE(view.selected());
    Date at = view.figures().focused().date;
    auto expected =
        ActivityAround::of(world.h.store().loadActivity(std::numeric_limits<std::int64_t>::max()), at);
    ASSERT_FALSE(ActivityAround::precedes(at, model.activityLog().entries().back().date))
        << "the list reaches back too little";
    ASSERT_GT(expected.count, 500);

    MomentDetail& detail = *view.detail();
    ASSERT_TRUE(testing::spinUntil([&] { return detail.figures().rules.size() == ActivityAround::rows; }));
    ASSERT_TRUE(detail.rulesBlock()->isVisibleTo(&view));
    for (std::size_t i = 0; i < ActivityAround::rows; ++i)
        EXPECT_EQ(detail.ruleRows().at(i).text->fullText().toStdString(),
                  "Would terminate: " + expected.newest[i].subject);
    ASSERT_TRUE(detail.moreRules()->isVisibleTo(&view));
    EXPECT_EQ(detail.moreRules()->text().toStdString(),
              "and " + Format::number(static_cast<double>(expected.count - 8)) + " more");
    // Each row's widgets are made once, however many actions there were.
    EXPECT_EQ(detail.ruleRows().size(), ActivityAround::rows);

    // The newest moment's actions are in the list.
    view.rangePicker()->segment(1)->click();
    EXPECT_TRUE(view.figures().isLatest);
    auto latest = ActivityAround::of(model.activityLog().entries(), view.figures().focused().date);
    ASSERT_EQ(detail.figures().rules.size(), ActivityAround::rows);
    EXPECT_EQ(detail.ruleRows().at(0).text->fullText().toStdString(),
              "Would terminate: " + latest.newest.front().subject);
}

// History speaks of kinds of core only where the panel does, of swap only where there is swap and of
// compressed memory only where there is some: one machine with a single kind of core, no swap and no
// compressor, one with both kinds, swap and memory in zram.
TEST(HistoryView, SpeaksOfCoreKindsSwapAndCompressionAsTheMachineHasThem) {
    struct Case {
        const char* machine;
        std::optional<int> efficiencyCores;
        std::uint64_t swapTotal;
        std::uint64_t compressorBytes;
        QStringList memoryLegend;
        QStringList legend;
        bool namesEfficiency;
        const char* swap;
    };
    const Case cases[] = {
        {"one kind, no swap, nothing compressed",
         std::nullopt,
         0,
         0,
         {"Used"},
         {"All cores"},
         false,
         ", no swap, "},
        {"two kinds, swap, zram",
         1,
         2 * testing::GiB,
         256 * testing::MiB,
         {"Used", "Compressed", "Swap"},
         {"Performance cores", "Efficiency cores"},
         true,
         ", Zero KB in swap, "},
    };
    for (const auto& c : cases) {
        testing::UiWorld world;
        world.machine->efficiency = c.efficiencyCores;
        world.machine->memoryReading.swap = platform::SwapUsage{0, c.swapTotal};
        world.machine->memoryReading.counters->compressorBytes = c.compressorBytes;
        world.machine->memoryReading.counters->compressedData = 3 * c.compressorBytes;
        ASSERT_TRUE(world.start());
        ASSERT_TRUE(world.h.tickAfter(60));
        HistoryView view(world.model().processLines(), world.model().machineHistory(),
                         world.model().activityLog(), world.model().settings());
        view.resize(1000, 900);
        view.show();
        ASSERT_FALSE(view.showsEmptyState()) << c.machine;

        EXPECT_EQ(historyLegendTexts(view.memoryLegend()), c.memoryLegend) << c.machine;
        // A line the legend does not name is not drawn either.
        std::size_t lines = 0;
        for (const auto& layer : view.memoryChart()->chart().layers)
            lines += std::holds_alternative<charts::LineSeries>(layer);
        EXPECT_EQ(lines, static_cast<std::size_t>(c.memoryLegend.size() - 1)) << c.machine;
        EXPECT_EQ(historyLegendTexts(view.cpuLegend()), c.legend) << c.machine;
        QString sentence = view.detail()->sentence()->text();
        EXPECT_EQ(sentence.contains("efficiency"), c.namesEfficiency) << sentence.toStdString();
        EXPECT_TRUE(sentence.contains(c.swap)) << sentence.toStdString();
        EXPECT_EQ(view.cpuChart()->accessibleName().contains("efficiency"), c.namesEfficiency) << c.machine;
        // The panel's CPU block agrees on the kinds.
        auto panel = CpuFigures::of(world.model().processLines().snapshot().cpu,
                                    world.model().processLines().snapshot().date, {}, std::nullopt);
        EXPECT_EQ(panel.rows.front().label, c.namesEfficiency ? "Performance" : "User") << c.machine;
    }
}

TEST(HistoryView, StoredRangeIsReadAndAnUnknownOneIsSixHours) {
    struct Case {
        std::int64_t stored;
        std::size_t shown;
    };
    const Case cases[] = {{24, 1441}, {1, 61}, {5, 361}};
    for (const auto& c : cases) {
        testing::UiWorld world;
        ASSERT_TRUE(world.start(true));
        world.model().settings().setHistoryRange(c.stored);
        HistoryView view(world.model().processLines(), world.model().machineHistory(),
                         world.model().activityLog(), world.model().settings());
        view.show();
        EXPECT_EQ(view.figures().shown.size(), c.shown) << c.stored;
    }
}

} // namespace
} // namespace pelmora
