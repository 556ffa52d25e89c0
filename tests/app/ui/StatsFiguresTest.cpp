/*
 * Checks the helpers behind the freed-by-rules statistics. Most tests build activity entries,
 * total them with ActivityTotals::of in a UTC calendar, and pass the totals with rules, a period,
 * now and English to StatsFigures::of; the tests then read the figures' fields or call dailyChart
 * and chartValue on them. Other tests call the static pieces directly: period parsing, day counts,
 * period start, tick ladder, day lookup, bar sizing, texts and log-only ordering. Every case is
 * measured from the shared now, so day boundaries depend only on the calendar passed in.
 */
#include "app/ui/stats/StatsFigures.h"
#include "support/Dates.h"
#include "support/Locales.h"
#include "support/Units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pelmora {
namespace {

using testing::english;
using testing::GiB;
using testing::MiB;
using testing::now;

// Seconds in a day. For example, 40 * day is 3,456,000 seconds back from now.
constexpr double day = 86400;

// Every calendar-dependent case uses UTC, so the results do not change with the zone of the
// machine running the tests.
Calendar utc() {
    return *Calendar::named("UTC");
}

// An entry that the log-only test shows counting toward freed totals. Its boolean argument is
// false, where loggedEntry passes true.
ActivityEntry freedEntry(Date date, std::string rule, std::uint64_t memory, std::uint64_t compressed = 0) {
    return ActivityEntry(date, std::move(rule), "app", "Terminated", memory, false, std::nullopt, compressed);
}

// A Log Only entry, which free nothing in the freed totals and instead feeds logOnlyRows.
ActivityEntry loggedEntry(Date date, std::string rule, std::uint64_t memory) {
    return ActivityEntry(date, std::move(rule), "app " + std::to_string(memory), "Would quit", memory, true);
}

// Each call draws a fresh random id, so rules sharing a name still differ by id, which the
// shownRule check relies on.
Rule rule(std::string name, bool enabled, bool dryRun) {
    Rule r;
    r.id = Uuid::random();
    r.name = std::move(name);
    r.enabled = enabled;
    r.dryRun = dryRun;
    return r;
}

// Only the exact lowercase keys are recognised. "All" with a capital and "year" fall to a week
// just like an empty string.
TEST(StatsPeriod, StoredValuesReadBackAndOthersFallToAWeek) {
    struct Case {
        std::string stored;
        StatsPeriod period;
    };
    const Case cases[] = {
        {"week", StatsPeriod::week}, {"month", StatsPeriod::month}, {"all", StatsPeriod::all},
        {"", StatsPeriod::week},     {"All", StatsPeriod::week},    {"year", StatsPeriod::week},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statsPeriodSetting(c.stored), c.period) << c.stored;
    EXPECT_EQ(title(StatsPeriod::all), "All Time");
}

// Week and month ignore the first entry. All counts the days from the first entry's day to today,
// both included, so 40 days back gives 41. Under a week, a NaN date or a future date gives 7, and
// the count is capped at mostDays.
TEST(StatsFigures, DaysOfThePeriodStayWithinTenYears) {
    struct Case {
        const char* name;
        StatsPeriod period;
        double firstBeforeNow;
        int days;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"week", StatsPeriod::week, 400 * day, 7},
        {"month", StatsPeriod::month, 0, 30},
        {"all, earlier today", StatsPeriod::all, 3600, 7},
        {"all, 40 days", StatsPeriod::all, 40 * day, 41},
        {"all, just past midnight 40 days ago", StatsPeriod::all, 40 * day + 6 * 3600, 41},
        {"all, a year", StatsPeriod::all, 365 * day, 366},
        // A damaged or very old first entry.
        {"all, a century", StatsPeriod::all, 36'500 * day, StatsFigures::mostDays},
        {"all, 1e300 seconds", StatsPeriod::all, 1e300, StatsFigures::mostDays},
        {"all, not a number", StatsPeriod::all, nan, 7},
        // A first entry in the future counts from today.
        {"all, in the future", StatsPeriod::all, -400 * day, 7},
        {"all, far in the future", StatsPeriod::all, -1e300, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatsFigures::daysOf(c.period, now - c.firstBeforeNow, now, utc()), c.days) << c.name;
}

// All Time counts every entry of the log however old, a date of 0 in a copied log (1 January 2001) or a
// damaged one too, while its chart draws ten years of bars at most. Where the bars span more than a
// year, their day labels carry the year.
TEST(StatsFigures, AllTimeCountsEveryEntryAndItsLabelsCarryTheYearOverMoreThanAYear) {
    struct Case {
        const char* name;
        StatsPeriod period;
        Date first;
        std::size_t bars;
        std::int64_t actions;
        const char* firstLabel;
    };
    // A date of 0 and a hugely negative date both clamp to mostDays bars, so their first label is
    // the same day. In the week case the entry dated 0 falls outside the period, leaving 2
    // actions.
    const Case cases[] = {
        {"all, a date of 0", StatsPeriod::all, Date{0}, StatsFigures::mostDays, 3, "May 9, 2016"},
        {"all, a damaged date", StatsPeriod::all, Date{-1e18}, StatsFigures::mostDays, 3, "May 9, 2016"},
        {"all, 400 days", StatsPeriod::all, now - 400 * day, 401, 3, "Apr 4, 2025"},
        {"all, 300 days across New Year", StatsPeriod::all, now - 300 * day, 301, 3, "Jul 13"},
        {"week", StatsPeriod::week, Date{0}, 7, 2, "May 3"},
    };
    // Fixed colours only, because these tests check counts and labels, not colours.
    StatsFigures::Colors colors{Qt::blue, Qt::lightGray, Qt::black, Qt::darkGray, Qt::white, Qt::gray};
    for (const auto& c : cases) {
        std::vector<ActivityEntry> activity{freedEntry(now - 3600, "Tidy", GiB),
                                            freedEntry(now - day, "Tidy", GiB),
                                            freedEntry(c.first, "Tidy", GiB)};
        auto figures = StatsFigures::of(ActivityTotals::of(activity, utc()), {}, c.period, now, english);
        EXPECT_EQ(figures.daily.size(), c.bars) << c.name;
        EXPECT_EQ(figures.freed.actions, c.actions) << c.name;
        EXPECT_EQ(figures.freed.memory, static_cast<std::uint64_t>(c.actions) * GiB) << c.name;
        auto chart = figures.dailyChart(std::nullopt, colors, english, "UTC");
        ASSERT_FALSE(chart.xLabels.empty()) << c.name;
        EXPECT_EQ(chart.xLabels.front().text.toStdString(), c.firstLabel) << c.name;
        // The year appears in labels only when the bars span more than 366 days. That is why the
        // 301-bar case shows just a month and a day.
        EXPECT_EQ(chart.xLabels.back().text.contains(QStringLiteral("2026")), c.bars > 366) << c.name;
    }
}

// sinceOf is midnight of the first day of a days-long window ending today, so 7 days gives today
// minus 6 days and 1 day gives today.
TEST(StatsFigures, PeriodStartsAtTheStartOfTheFirstDay) {
    struct Case {
        int days;
        Date since;
    };
    // Midnight of Saturday 9 May 2026 in UTC.
    const Date today{800'000'000 - 6 * 3600 - 13 * 60 - 20};
    const Case cases[] = {{7, today - 6 * day}, {30, today - 29 * day}, {1, today}};
    for (const auto& c : cases)
        EXPECT_EQ(StatsFigures::sinceOf(c.days, now, utc()), c.since) << c.days;

    // Across the change to summer time a calendar day is 23 hours.
    auto berlin = Calendar::named("Europe/Berlin");
    ASSERT_TRUE(berlin);
    const Date april2{Date::fromUnix(1775080800)};  // 2 April 2026, 00:00 in Berlin (summer time)
    const Date march27{Date::fromUnix(1774566000)}; // 27 March 2026, 00:00 in Berlin (winter time)
    // Midnight on the Berlin April day minus 6 × 86400 seconds is 1774562400, an hour before the
    // March midnight. The expected value therefore holds only if sinceOf steps back by calendar
    // days.
    EXPECT_EQ(StatsFigures::sinceOf(7, april2 + 3600, *berlin), march27);
}

TEST(StatsFigures, TicksStepUpTheLadderAndStopOverflowing) {
    struct Case {
        std::uint64_t top;
        std::vector<double> mebibytes;
    };
    // A GiB expressed in MiB, so the ladder cases can be written in mebibytes.
    const double g = 1024;
    // The step grows once the ticks no longer fit. 384 MiB fits in steps of 128, but 385 MiB needs
    // 256. Likewise 48 GiB fits in steps of 16 GiB, while 50 GiB jumps to 32 GiB. A top of 0 or 1
    // still gives a 0–128 MiB axis.
    const Case cases[] = {
        {0, {0, 128}},
        {1, {0, 128}},
        {384 * MiB, {0, 128, 256, 384}},
        {385 * MiB, {0, 256, 512}},
        {48 * GiB, {0, 16 * g, 32 * g, 48 * g}},
        {50 * GiB, {0, 32 * g, 64 * g}},
        {96 * GiB + 1, {0, 32 * g, 64 * g, 96 * g, 128 * g}},
    };
    for (const auto& c : cases) {
        std::vector<double> expected;
        for (double m : c.mebibytes)
            expected.push_back(m * static_cast<double>(MiB));
        EXPECT_EQ(StatsFigures::ticks({{now, c.top}}), expected) << c.top;
    }
    EXPECT_EQ(StatsFigures::ticks({}), (std::vector<double>{0, 128.0 * MiB}));

    // A damaged day of exabytes still gives a short axis that reaches it.
    for (std::uint64_t top :
         {std::numeric_limits<std::uint64_t>::max(), std::uint64_t{1} << 62, 40'000 * GiB}) {
        // Values near the uint64 limit must still give at most mostSteps + 1 rising ticks whose
        // last tick is no lower than the top.
        auto ticks = StatsFigures::ticks({{now - day, 0}, {now, top}});
        EXPECT_LE(ticks.size(), StatsFigures::mostSteps + 1) << top;
        EXPECT_GE(ticks.size(), 2u) << top;
        EXPECT_GE(ticks.back(), static_cast<double>(top)) << top;
        for (std::size_t i = 1; i < ticks.size(); ++i)
            EXPECT_GT(ticks[i], ticks[i - 1]) << top;
    }
}

// selected maps a date to the index of the daily entry whose calendar day contains it, and returns
// nothing for no date or a date outside the days.
TEST(StatsFigures, SelectedDayIsFoundOnItsCalendarDay) {
    auto calendar = utc();
    // Even with no entries, daily yields 7 days ending today, so now is at index 6.
    auto daily = ActivityStats::daily({}, 7, now, calendar);
    ASSERT_EQ(daily.size(), 7u);
    struct Case {
        std::optional<Date> selected;
        std::optional<std::size_t> index;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {now, 6},
        {daily[2].day, 2},
        {daily[2].day + day - 1, 2},
        {daily[0].day - 1, std::nullopt},
        {now + day, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatsFigures::selected(daily, c.selected, calendar), c.index)
            << (c.selected ? c.selected->seconds : -1);
}

TEST(StatsFigures, BarsAndLabelsNarrowUnderFifteenDays) {
    struct Case {
        std::size_t days;
        double fraction;
        std::size_t every;
    };
    // Below 15 days, bars take 0.45 of a slot and every day is labelled. From 15 days, bars widen
    // to 0.7 and only every 7th day gets a label.
    const Case cases[] = {{7, 0.45, 1}, {14, 0.45, 1}, {15, 0.7, 7}, {30, 0.7, 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(StatsFigures::barFraction(c.days), c.fraction) << c.days;
        EXPECT_EQ(StatsFigures::labelEvery(c.days), c.every) << c.days;
    }
}

TEST(StatsFigures, HeaderTexts) {
    // Only a count of exactly 1 takes the singular, so 0 takes the plural.
    EXPECT_EQ(StatsFigures::count(1, "action", "actions"), "1 action");
    EXPECT_EQ(StatsFigures::count(0, "action", "actions"), "0 actions");
    EXPECT_EQ(StatsFigures::count(12, "action", "actions"), "12 actions");
    EXPECT_EQ(StatsFigures::headingOf(StatsPeriod::week), "Freed by rules, last 7 days");
    EXPECT_EQ(StatsFigures::headingOf(StatsPeriod::month), "Freed by rules, last 30 days");
    EXPECT_EQ(StatsFigures::headingOf(StatsPeriod::all), "Freed by rules, all time");

    struct Case {
        FreedTotals freed;
        const char* amount;
        const char* detail;
    };
    // The fields are actions, memory and the part that was compressed or in swap. For example, GiB
    // + GiB/5 shows as 1.2 GB.
    const Case cases[] = {
        {{0, 0, 0}, "Nothing yet", "No rule stopped or restarted anything in this period."},
        {{1, GiB, 0}, "1 GB", "From 1 action. None of it was compressed or in swap."},
        {{3, 3 * GiB, GiB + GiB / 5}, "3 GB", "From 3 actions. 1.2 GB of it was compressed or in swap."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StatsFigures::amountOf(c.freed, english), c.amount);
        EXPECT_EQ(StatsFigures::detailOf(c.freed, english), c.detail);
    }
}

// Rows list only rules that are enabled and in dry run, matched by name and sorted by would-be
// memory, so B at 2 GiB comes before A. The button shows the first row's rule and is titled with
// its name.
TEST(StatsFigures, LogOnlyRowsOnlyForRulesStillOnInLogOnly) {
    struct Case {
        const char* name;
        std::vector<Rule> rules;
        std::vector<std::string> rows;
        std::optional<std::string> button;
    };
    const Case cases[] = {
        {"on in log only", {rule("A", true, true), rule("B", true, true)}, {"B", "A"}, "Show B"},
        {"switched on for real", {rule("A", true, true), rule("B", true, false)}, {"A"}, "Show A"},
        {"off", {rule("A", false, true), rule("B", false, true)}, {}, std::nullopt},
        {"renamed", {rule("A2", true, true), rule("B2", true, true)}, {}, std::nullopt},
        // Two rules of one name: the first decides.
        {"same name, first off",
         {rule("B", false, true), rule("B", true, true), rule("A", true, true)},
         {"A"},
         "Show A"},
    };
    // C is the only freed entry, so every case expects one freed action and one freed row.
    std::vector<ActivityEntry> activity{loggedEntry(now - 60, "A", GiB), loggedEntry(now - 120, "B", 2 * GiB),
                                        freedEntry(now - 180, "C", 3 * GiB)};
    for (const auto& c : cases) {
        auto figures =
            StatsFigures::of(ActivityTotals::of(activity, utc()), c.rules, StatsPeriod::week, now, english);
        std::vector<std::string> rows;
        for (const auto& row : figures.logOnlyRows)
            rows.push_back(row.rule);
        EXPECT_EQ(rows, c.rows) << c.name;
        EXPECT_EQ(figures.shownRule.has_value(), c.button.has_value()) << c.name;
        if (c.button) {
            EXPECT_EQ(figures.showTitle, *c.button) << c.name;
            EXPECT_EQ(figures.shownRule, StatsFigures::lookup(c.rules, rows.front())->id) << c.name;
        }
        // Log Only entries free nothing.
        EXPECT_EQ(figures.freed.actions, 1) << c.name;
        ASSERT_EQ(figures.freedRows.size(), 1u) << c.name;
        EXPECT_EQ(figures.freedRows[0].rule, "C") << c.name;
    }

    // Equal would-be memory keeps the per-rule order.
    std::vector<ActivityStats::RuleTotals> byRule{
        {"x", {}, {1, 5, 0}}, {"y", {}, {1, 9, 0}}, {"z", {}, {1, 5, 0}}, {"w", {}, {0, 0, 0}}};
    std::vector<Rule> rules{rule("x", true, true), rule("y", true, true), rule("z", true, true),
                            rule("w", true, true)};
    std::vector<std::string> order;
    for (const auto& row : StatsFigures::logOnlyList(byRule, rules))
        order.push_back(row.rule);
    EXPECT_EQ(order, (std::vector<std::string>{"y", "x", "z"}));
}

TEST(StatsFigures, RuleBarWidths) {
    struct Case {
        double cell;
        std::uint64_t memory;
        double top;
        double width;
    };
    // Width is cell × memory / top, with a 4-pixel floor. For example, 200 × 50 / 100 = 100. A top
    // of 1 or less gives the full cell.
    const Case cases[] = {
        {200, 50, 100, 100},
        {200, 100, 100, 200},
        // A row of nothing still shows a sliver.
        {200, 0, 100, 4},
        {200, 1, 1e12, 4},
        // A top of 1 or less is no share.
        {200, 1, 1, 200},
        {200, 0, 1, 4},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StatsFigures::barWidth(c.cell, c.memory, c.top), c.width)
            << c.memory << "/" << c.top;
    // With no rows the top is 1, which avoids a zero share. Otherwise it is the largest row's
    // memory.
    EXPECT_EQ(StatsFigures::rowsTop({}), 1);
    EXPECT_EQ(StatsFigures::rowsTop({{"a", {1, 7, 0}}, {"b", {1, 9, 0}}}), 9);
}

TEST(StatsFigures, DailyChartMarksThePickedDay) {
    std::vector<ActivityEntry> activity{freedEntry(now - 2 * day, "Tidy", 300 * MiB),
                                        freedEntry(now, "Tidy", 0)};
    auto figures = StatsFigures::of(ActivityTotals::of(activity, utc()), {}, StatsPeriod::week, now, english);
    StatsFigures::Colors colors{Qt::blue, Qt::lightGray, Qt::black, Qt::darkGray, Qt::white, Qt::gray};

    auto plain = figures.dailyChart(std::nullopt, colors, english, "UTC");
    EXPECT_FALSE(plain.annotation);
    // The largest day is 300 MiB, so the ticks step by 128 MiB up to 384 MiB.
    EXPECT_EQ(plain.y.high, 384.0 * MiB);
    EXPECT_EQ(plain.xLabels.size(), 7u);
    const auto& bars = std::get<charts::Bars>(plain.layers.back()).bars;
    ASSERT_EQ(bars.size(), 7u);
    for (const auto& bar : bars) {
        EXPECT_EQ(bar.color.alphaF(), 1);
        EXPECT_NEAR(bar.to - bar.from, 0.45, 1e-9);
    }
    // Index 4 is two days back, since index 6 is today.
    EXPECT_EQ(bars[4].value, 300.0 * MiB);

    // Picking a day adds a two-line annotation with its title and amount, and dims every other bar
    // to about 0.4 alpha.
    auto picked = figures.dailyChart(4, colors, english, "UTC");
    ASSERT_TRUE(picked.annotation);
    ASSERT_EQ(picked.annotation->lines.size(), 2u);
    EXPECT_EQ(picked.annotation->lines[0].text.toStdString(),
              StatsFigures::dayTitle(figures.daily[4].day, english, "UTC"));
    EXPECT_EQ(picked.annotation->lines[1].text.toStdString(), "300 MB");
    const auto& dimmed = std::get<charts::Bars>(picked.layers.back()).bars;
    EXPECT_EQ(dimmed[4].color.alphaF(), 1);
    EXPECT_NEAR(dimmed[3].color.alphaF(), 0.4, 0.01);
    EXPECT_EQ(StatsFigures::dayAmount(0, english), "Nothing freed");
}

// The chart reads out the picked day, else the day that freed the most, else that nothing was freed.
TEST(StatsFigures, DailyChartsValueTellsADay) {
    std::vector<ActivityEntry> activity{freedEntry(now - 4 * day, "Tidy", 300 * MiB),
                                        freedEntry(now - 2 * day, "Tidy", 700 * MiB),
                                        freedEntry(now - day, "Tidy", 700 * MiB)};
    auto figures = StatsFigures::of(ActivityTotals::of(activity, utc()), {}, StatsPeriod::week, now, english);
    auto dayOf = [&](std::size_t index) {
        return StatsFigures::dayTitle(figures.daily[index].day, english, "UTC");
    };
    // With no day picked, the chart reads out the day that freed the most. Indices 4 and 5 tie at
    // 700 MB, and the earlier index 4 is the one read out.
    EXPECT_EQ(figures.chartValue(std::nullopt, english, "UTC"), dayOf(4) + ": 700 MB");
    EXPECT_EQ(figures.chartValue(2, english, "UTC"), dayOf(2) + ": 300 MB");
    EXPECT_EQ(figures.chartValue(0, english, "UTC"), dayOf(0) + ": Nothing freed");
    // A log whose only entry frees 0 has no day worth naming, so only "Nothing freed" is read out.
    auto nothing = StatsFigures::of(ActivityTotals::of({freedEntry(now, "Tidy", 0)}, utc()), {},
                                    StatsPeriod::week, now, english);
    EXPECT_EQ(nothing.chartValue(std::nullopt, english, "UTC"), "Nothing freed");
}

} // namespace
} // namespace pelmora
