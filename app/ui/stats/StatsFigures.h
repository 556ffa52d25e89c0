#pragma once

#include "app/ui/charts/Chart.h"
#include "app/ui/stats/StatsPeriod.h"
#include "core/rules/Rule.h"
#include "core/store/ActivityEntry.h"
#include "core/store/ActivityStats.h"
#include "core/store/ActivityTotals.h"
#include "core/store/Calendar.h"
#include "core/store/Date.h"
#include "core/text/Locale.h"

#include <QColor>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// What the Stats section shows of the activity log over a period: the totals in words, the memory freed
// each day as a bar chart, and the rules that freed memory or would have in Log Only.
struct StatsFigures {
    struct RuleRow {
        std::string rule;
        FreedTotals totals;

        bool operator==(const RuleRow&) const = default;
    };

    // The log is empty: nothing but "No Stats Yet".
    bool empty = true;
    int days = 7;
    // Entries from here on count: for All Time, every entry.
    Date since;
    FreedTotals freed;
    std::string heading;
    std::string amount;
    std::string detail;
    std::vector<ActivityStats::Day> daily;
    std::vector<RuleRow> freedRows;
    std::vector<RuleRow> logOnlyRows;
    // The rule the button under the Log Only rows shows, and the button's title.
    std::optional<Uuid> shownRule;
    std::string showTitle;

    // However old the first entry, All Time's chart reaches back ten years of days at most.
    static constexpr int mostDays = 3653;
    // A step past the fixed ones doubles until the axis has at most this many.
    static constexpr std::uint64_t mostSteps = 12;

    // The days are those of the totals' calendar.
    static StatsFigures of(const ActivityTotals& activity, const std::vector<Rule>& rules, StatsPeriod period,
                           Date now, const Locale& locale);

    // The days the period shows: 7, 30, or the calendar days from the first date's day to the second's,
    // both counted, at least 7 and at most mostDays.
    static int daysOf(StatsPeriod period, Date from, Date to, const Calendar& calendar);
    // The start of today moved back by days less one; now when the calendar cannot tell.
    static Date sinceOf(int days, Date now, const Calendar& calendar);
    // "1 action", "3 actions".
    static std::string count(std::int64_t n, std::string_view singular, std::string_view plural);
    static std::string headingOf(StatsPeriod period);
    static std::string amountOf(const FreedTotals& freed, const Locale& locale);
    static std::string detailOf(const FreedTotals& freed, const Locale& locale);

    // Values of the daily chart's axis in bytes: 0 and the multiples of a step of 128 MiB to 16 GiB,
    // the first of which a third covers the largest day, else 32 GiB, up to the largest day.
    static std::vector<double> ticks(const std::vector<ActivityStats::Day>& daily);
    // The index of the day on the selected date's calendar day; none without one or outside the days.
    static std::optional<std::size_t> selected(const std::vector<ActivityStats::Day>& daily,
                                               std::optional<Date> selectedDay, const Calendar& calendar);
    // Share of its slot a bar fills, and how many days apart the day labels stand.
    static double barFraction(std::size_t days);
    static std::size_t labelEvery(std::size_t days);
    // Whether the day labels carry the year: where the bars span more than a year.
    static bool labelsCarryTheYear(std::size_t days);

    // The first rule with that name.
    static const Rule* lookup(const std::vector<Rule>& rules, const std::string& name);
    // Rules that freed something, in the order given.
    static std::vector<RuleRow> freedList(const std::vector<ActivityStats::RuleTotals>& byRule);
    // Rules that would have freed something and are still on in Log Only, most first.
    static std::vector<RuleRow> logOnlyList(const std::vector<ActivityStats::RuleTotals>& byRule,
                                            const std::vector<Rule>& rules);
    // The largest memory of the rows, 1 without rows.
    static double rowsTop(const std::vector<RuleRow>& rows);
    // Pixels of a rule's bar in a cell that wide; at least 4.
    static double barWidth(double cellWidth, std::uint64_t memory, double top);

    // The annotation's lines for a day.
    static std::string dayTitle(Date day, const Locale& locale, const std::string& zone);
    static std::string dayAmount(std::uint64_t memory, const Locale& locale);
    // What the daily chart reads out: the picked day, else the day that freed the most (the first of
    // equals), else that nothing was freed. "Monday 3 Feb: 1.2 GB".
    std::string chartValue(std::optional<std::size_t> selectedIndex, const Locale& locale,
                           const std::string& zone) const;

    struct Colors {
        QColor accent;
        QColor grid;
        QColor primary;
        QColor secondary;
        QColor background;
        QColor border;
    };
    // One slot of x per day, oldest first; the selected day's bar stands out and carries its note.
    charts::Chart dailyChart(std::optional<std::size_t> selectedIndex, const Colors& colors,
                             const Locale& locale, const std::string& zone) const;
};

} // namespace pelmora
