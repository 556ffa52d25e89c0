#include "ChartPixels.h"
#include "UiWorld.h"

#include "app/model/text/Format.h"
#include "app/model/text/UserLocale.h"
#include "app/support/LongLog.h"
#include "app/ui/charts/ChartView.h"
#include "app/ui/common/ElidedLabel.h"
#include "app/ui/common/EmptyState.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/SegmentedPicker.h"
#include "app/ui/common/Tone.h"
#include "app/ui/stats/RuleBars.h"
#include "app/ui/stats/StatsView.h"
#include "support/EventLoop.h"
#include "support/Units.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QVBoxLayout>

#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>

namespace pelmora {
namespace {

using testing::pixelAt;

TEST(StatsView, NoStatsYetWithoutActivity) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start());
    world.model().settings().setStatsPeriod("all");
    StatsView view(world.model().activityLog(), world.model().ruleBook(), world.model().processLines(),
                   world.model().navigation(), world.model().settings());
    view.show();
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_EQ(view.emptyState()->title(), "No Stats Yet");
    EXPECT_EQ(view.emptyState()->description(),
              "Once a rule acts, or logs what it would do, this shows how much memory it gave back.");
    EXPECT_TRUE(view.periodPicker()->isVisibleTo(&view));
    EXPECT_EQ(view.periodPicker()->current(), static_cast<int>(StatsPeriod::all));
}

TEST(StatsView, DemoWorldDrawsTheDaysBarsAndRules) {
    testing::UiWorld world;
    // The demo's newest action is minutes old: at noon it is today's, whatever the hour of the run.
    world.h.clock = std::make_shared<VirtualClock>(
        Date::fromUnix(static_cast<double>(QDateTime(QDate::currentDate(), QTime(12, 0)).toSecsSinceEpoch())),
        10'000);
    ASSERT_TRUE(world.start(true));
    AppModel& model = world.model();
    StatsView view(model.activityLog(), model.ruleBook(), model.processLines(), model.navigation(),
                   model.settings());
    view.resize(1000, 1000);
    view.show();
    ASSERT_FALSE(view.showsEmptyState());
    const auto& figures = view.figures();
    EXPECT_EQ(view.heading()->text(), "Freed by rules, last 7 days");
    // Four real actions; the Log Only one frees nothing.
    EXPECT_EQ(figures.freed.actions, 4);
    EXPECT_EQ(view.detail()->text().left(16), "From 4 actions. ");
    ASSERT_EQ(figures.daily.size(), 7u);

    // Today's bar stands in the accent colour; the oldest day freed nothing and has no bar.
    charts::ChartView& chart = *view.dailyChart();
    QColor accent = toneColor(Tone::accent, view.palette());
    const auto& today = figures.daily.back();
    ASSERT_GT(today.memory, 0u);
    double low = static_cast<double>(today.memory) / 2;
    EXPECT_EQ(pixelAt(chart, 6.5, low), accent);
    ASSERT_EQ(figures.daily.front().memory, 0u);
    EXPECT_NE(pixelAt(chart, 0.5, low), accent);
    // Between bars there is a gap.
    EXPECT_NE(pixelAt(chart, 6.05, low), accent);

    // A day picked: its note, and the other bars fade.
    QRectF plot = chart.plotRect();
    double x = chart.chart().xScale(plot).map(0.5);
    QTest::mouseClick(&chart, Qt::LeftButton, {},
                      QPoint(static_cast<int>(x), static_cast<int>(plot.center().y())));
    ASSERT_TRUE(view.selectedDay());
    EXPECT_EQ(*view.selectedDay(), figures.daily.front().day);
    ASSERT_TRUE(chart.chart().annotation);
    EXPECT_EQ(chart.chart().annotation->lines.at(1).text, "Nothing freed");
    QColor faded = pixelAt(chart, 6.5, low);
    EXPECT_NE(faded, accent);
    EXPECT_GT(faded.lightness(), accent.lightness());

    // The period changes; the picked day stays as long as it is shown.
    view.periodPicker()->segment(static_cast<int>(StatsPeriod::month))->click();
    EXPECT_EQ(model.settings().statsPeriod(), "month");
    EXPECT_EQ(view.heading()->text(), "Freed by rules, last 30 days");
    EXPECT_EQ(view.figures().daily.size(), 30u);
    EXPECT_TRUE(view.selectedDay());
    ASSERT_TRUE(chart.chart().annotation);

    EXPECT_TRUE(view.freedBars()->isVisibleTo(&view));
    EXPECT_EQ(view.freedBars()->shownRows(), view.figures().freedRows.size());
    ASSERT_TRUE(view.logOnlyBlock()->isVisibleTo(&view));
    ASSERT_EQ(view.logOnlyBars()->shownRows(), 1u);
    const Rule& logOnly = model.ruleBook().rules().at(1);
    EXPECT_EQ(view.logOnlyBars()->rows().at(0).name->fullText().toStdString(), logOnly.name);
    EXPECT_EQ(view.showButton()->text().toStdString(), "Show " + logOnly.name);
}

// Each day of the chart is reached from the keyboard and read: the arrows, Home and End pick a day, and the
// chart, which takes the focus, reads the picked day as its value.
TEST(StatsView, EachDayIsReachedAndReadFromTheKeyboard) {
    testing::UiWorld world;
    world.h.clock = std::make_shared<VirtualClock>(
        Date::fromUnix(static_cast<double>(QDateTime(QDate::currentDate(), QTime(12, 0)).toSecsSinceEpoch())),
        10'000);
    ASSERT_TRUE(world.start(true));
    StatsView view(world.model().activityLog(), world.model().ruleBook(), world.model().processLines(),
                   world.model().navigation(), world.model().settings());
    view.resize(1000, 1000);
    view.show();
    ASSERT_FALSE(view.showsEmptyState());
    charts::ChartView& chart = *view.dailyChart();
    const auto& daily = view.figures().daily;
    ASSERT_EQ(daily.size(), 7u);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&chart);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->state().focusable);
    EXPECT_EQ(read->text(QAccessible::Name), "Memory freed each day");
    auto dayRead = [&](std::size_t index) {
        return QString::fromStdString(
            view.figures().chartValue(index, userLocale(), Calendar::current().zone()));
    };

    chart.setFocus();
    // From no day picked, Right starts at the first day and steps to the last, where it stays.
    QStringList heard;
    for (std::size_t step = 0; step < daily.size() + 1; ++step) {
        QTest::keyClick(&chart, Qt::Key_Right);
        std::size_t expected = std::min(step, daily.size() - 1);
        ASSERT_TRUE(view.selectedDay()) << step;
        EXPECT_EQ(*view.selectedDay(), daily[expected].day) << step;
        EXPECT_EQ(chart.accessibleDescription(), dayRead(expected)) << step;
        EXPECT_EQ(read->text(QAccessible::Value), dayRead(expected)) << step;
        heard << read->text(QAccessible::Value);
    }
    heard.removeDuplicates();
    EXPECT_EQ(heard.size(), 7) << heard.join(" | ").toStdString();
    QTest::keyClick(&chart, Qt::Key_Left);
    EXPECT_EQ(*view.selectedDay(), daily[5].day);
    QTest::keyClick(&chart, Qt::Key_Home);
    EXPECT_EQ(*view.selectedDay(), daily[0].day);
    QTest::keyClick(&chart, Qt::Key_Left);
    EXPECT_EQ(*view.selectedDay(), daily[0].day);
    QTest::keyClick(&chart, Qt::Key_End);
    EXPECT_EQ(*view.selectedDay(), daily[6].day);
    ASSERT_TRUE(chart.chart().annotation);
}

// In a large font a rule's name of usual length shows whole beside its bar while the row has room, and the
// bars of two lists of one width start at one x. In a narrow list the name gives way to the bar and the
// figure, its whole text in its tooltip.
TEST(StatsView, RuleNamesStandWholeWhileTheRowHasRoom) {
    QFont large(QStringLiteral("DejaVu Sans"));
    large.setPointSize(14);
    const QString name = QStringLiteral("Restart Slack when it grows past 2 GB");
    const std::vector<StatsFigures::RuleRow> rows{{name.toStdString(), FreedTotals{1, 999 * testing::GiB, 0}},
                                                  {"Tidy", FreedTotals{1, 2 * testing::GiB, 0}}};
    {
        QWidget column;
        column.setFont(large);
        auto* layout = new QVBoxLayout(&column);
        auto* freed = new RuleBars(QStringLiteral("Each rule"), &column);
        auto* logOnly = new RuleBars(QStringLiteral("Log Only rules would have freed"), &column);
        layout->addWidget(freed);
        layout->addWidget(logOnly);
        freed->setRows(rows, Qt::blue);
        logOnly->setRows({rows[1]}, Qt::gray);
        for (int width : {760, 420}) {
            column.resize(width, 400);
            column.show();
            testing::drainEvents();
            const ElidedLabel& shown = *freed->rows().at(0).name;
            QRect bar = freed->rows().at(0).bar->geometry();
            if (width == 760) {
                EXPECT_EQ(shown.text(), name) << width;
                EXPECT_GE(bar.width(), 80);
            } else {
                EXPECT_NE(shown.text(), name);
                EXPECT_EQ(shown.toolTip(), plainToolTip(name));
            }
            EXPECT_EQ(bar.x(), logOnly->rows().at(0).bar->x()) << width;
            EXPECT_LE(freed->rows().at(0).value->geometry().right(), freed->width()) << width;
            EXPECT_GE(freed->rows().at(0).value->width(), freed->rows().at(0).value->sizeHint().width())
                << width;
        }
    }
}

// Ten real terminations twenty days ago behind 6,000 newer Log Only entries: the list no longer holds
// them, the month's figures still do, once the whole log has been counted.
TEST(StatsView, CountsTheWholeLogBeyondTheList) {
    testing::UiWorld world;
    constexpr std::uint64_t MiB = testing::LongLog::MiB;
    Rule watch;
    watch.name = "Watch builder";
    watch.enabled = true;
    watch.dryRun = true;
    watch.target = RuleTarget::command({"builder"});
    world.h.store().saveRules({watch});
    world.h.home.write(".local/share/Pelmora/activity.jsonl",
                       testing::LongLog::text(world.h.clock->now(), 6000));
    world.h.start(world.processes, world.machine);
    AppModel& model = world.model();
    model.settings().setStatsPeriod("month");
    StatsView view(model.activityLog(), model.ruleBook(), model.processLines(), model.navigation(),
                   model.settings());
    view.resize(1000, 1000);
    view.show();
    EXPECT_TRUE(view.counting());
    EXPECT_EQ(view.emptyState()->title(), "Counting Activity");

    ASSERT_TRUE(testing::spinUntil([&] { return !view.counting(); }));
    ASSERT_TRUE(std::none_of(model.activityLog().entries().begin(), model.activityLog().entries().end(),
                             [](const ActivityEntry& entry) { return !entry.dryRun; }));
    ASSERT_FALSE(view.showsEmptyState());
    EXPECT_EQ(view.amount()->text().toStdString(), Format::bytes(1000 * MiB));
    EXPECT_EQ(view.detail()->text(), "From 10 actions. None of it was compressed or in swap.");
    ASSERT_TRUE(view.freedBars()->isVisibleTo(&view));
    EXPECT_EQ(view.freedBars()->rows().at(0).name->fullText(), "Tidy");
    ASSERT_TRUE(view.logOnlyBlock()->isVisibleTo(&view));
    EXPECT_EQ(view.logOnlyBars()->rows().at(0).name->fullText(), "Watch builder");
    ASSERT_EQ(view.figures().logOnlyRows.size(), 1u);
    EXPECT_EQ(view.figures().logOnlyRows[0].totals, (FreedTotals{6000, 6000 * 10 * MiB, 0}));

    // The week holds none of them.
    view.periodPicker()->segment(static_cast<int>(StatsPeriod::week))->click();
    EXPECT_EQ(view.amount()->text(), "Nothing yet");
    EXPECT_EQ(view.detail()->text(), "No rule stopped or restarted anything in this period.");
}

TEST(StatsView, ShowButtonOpensTheRuleAndLeavesWithItsLogOnly) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start(true));
    AppModel& model = world.model();
    StatsView view(model.activityLog(), model.ruleBook(), model.processLines(), model.navigation(),
                   model.settings());
    view.show();
    ASSERT_TRUE(view.showButton()->isVisibleTo(&view));
    Uuid id = model.ruleBook().rules().at(1).id;
    view.showButton()->click();
    EXPECT_EQ(model.ruleBook().selectedRule(), id);
    EXPECT_EQ(model.navigation().section(), AppSection::rules);

    // The rule acts for real from now on: its older Log Only entries no longer show.
    std::vector<Rule> rules = model.ruleBook().rules();
    rules.at(1).dryRun = false;
    model.ruleBook().setRules(rules);
    EXPECT_FALSE(view.logOnlyBlock()->isVisibleTo(&view));
}

} // namespace
} // namespace pelmora
