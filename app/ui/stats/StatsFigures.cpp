#include "app/ui/stats/StatsFigures.h"

#include "app/model/text/Format.h"
#include "app/ui/common/Tone.h"
#include "core/text/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace pelmora {

namespace {

constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
constexpr double day = 86400;

} // namespace

StatsFigures StatsFigures::of(const ActivityTotals& activity, const std::vector<Rule>& rules,
                              StatsPeriod period, Date now, const Locale& locale) {
    const Calendar& calendar = activity.calendar();
    StatsFigures figures;
    figures.empty = activity.entries() == 0;
    figures.days = daysOf(period, activity.earliest().value_or(now), now, calendar);
    // All Time counts every entry however old; only its chart stops at mostDays.
    figures.since = period == StatsPeriod::all ? Date{-std::numeric_limits<double>::infinity()}
                                               : sinceOf(figures.days, now, calendar);
    figures.freed = activity.freed(figures.since);
    figures.heading = headingOf(period);
    figures.amount = amountOf(figures.freed, locale);
    figures.detail = detailOf(figures.freed, locale);
    figures.daily = activity.daily(figures.days, now);
    auto byRule = activity.byRule(figures.since);
    figures.freedRows = freedList(byRule);
    figures.logOnlyRows = logOnlyList(byRule, rules);
    if (!figures.logOnlyRows.empty())
        if (const Rule* rule = lookup(rules, figures.logOnlyRows.front().rule)) {
            figures.shownRule = rule->id;
            figures.showTitle = "Show " + rule->name;
        }
    return figures;
}

int StatsFigures::daysOf(StatsPeriod period, Date from, Date to, const Calendar& calendar) {
    switch (period) {
    case StatsPeriod::week:
        return 7;
    case StatsPeriod::month:
        return 30;
    case StatsPeriod::all:
        break;
    }
    // A date that is not a number tells no age.
    if (std::isnan(from.seconds))
        from = to;
    auto first = calendar.startOfDay(from);
    auto last = calendar.startOfDay(to);
    double between = first && last ? std::round((*last - *first) / day) : 0;
    // A first entry dated after today counts as today.
    if (std::isnan(between) || between < 6)
        return 7;
    // A damaged or very old date must not ask for thousands of bars.
    if (between >= mostDays)
        return mostDays;
    return static_cast<int>(between) + 1;
}

Date StatsFigures::sinceOf(int days, Date now, const Calendar& calendar) {
    auto today = calendar.startOfDay(now);
    auto start = today ? calendar.addingDays(*today, -(days - 1)) : std::nullopt;
    return start.value_or(now);
}

std::string StatsFigures::count(std::int64_t n, std::string_view singular, std::string_view plural) {
    if (n == 1)
        return "1 " + std::string(singular);
    return std::to_string(n) + " " + std::string(plural);
}

std::string StatsFigures::headingOf(StatsPeriod period) {
    if (period == StatsPeriod::all)
        return "Freed by rules, all time";
    return "Freed by rules, last " + text::lowercased(title(period));
}

std::string StatsFigures::amountOf(const FreedTotals& freed, const Locale& locale) {
    return freed.memory == 0 ? "Nothing yet" : Format::bytes(freed.memory, locale);
}

std::string StatsFigures::detailOf(const FreedTotals& freed, const Locale& locale) {
    if (freed.actions == 0)
        return "No rule stopped or restarted anything in this period.";
    return "From " + count(freed.actions, "action", "actions") + ". " +
           (freed.compressed == 0 ? std::string("None") : Format::bytes(freed.compressed, locale)) +
           " of it was compressed or in swap.";
}

std::vector<double> StatsFigures::ticks(const std::vector<ActivityStats::Day>& daily) {
    std::uint64_t top = 0;
    for (const auto& day : daily)
        top = std::max(top, day.memory);
    static constexpr std::array<std::uint64_t, 8> ladder{128, 256, 512, 1024, 2048, 4096, 8192, 16384};
    std::uint64_t step = 0;
    for (std::uint64_t rung : ladder)
        if (3 * rung * mebibyte >= top) {
            step = rung * mebibyte;
            break;
        }
    // Steps needed to reach the top, rounded up without adding to the top first.
    auto stepsTo = [&](std::uint64_t size) { return top / size + (top % size != 0 ? 1 : 0); };
    if (step == 0) {
        step = std::uint64_t{32} << 30;
        // A damaged figure of exabytes would otherwise ask for millions of grid lines.
        while (stepsTo(step) > mostSteps && step <= (~std::uint64_t{0} >> 1))
            step *= 2;
    }
    std::uint64_t n = std::max<std::uint64_t>(stepsTo(step), 1);
    std::vector<double> values;
    for (std::uint64_t i = 0; i <= n; ++i)
        values.push_back(static_cast<double>(i) * static_cast<double>(step));
    return values;
}

std::optional<std::size_t> StatsFigures::selected(const std::vector<ActivityStats::Day>& daily,
                                                  std::optional<Date> selectedDay, const Calendar& calendar) {
    if (!selectedDay)
        return std::nullopt;
    auto start = calendar.startOfDay(*selectedDay);
    if (!start)
        return std::nullopt;
    for (std::size_t i = 0; i < daily.size(); ++i)
        if (calendar.startOfDay(daily[i].day) == start)
            return i;
    return std::nullopt;
}

double StatsFigures::barFraction(std::size_t days) {
    return days < 15 ? 0.45 : 0.7;
}

std::size_t StatsFigures::labelEvery(std::size_t days) {
    return days < 15 ? 1 : 7;
}

// Two days a year apart would read alike.
bool StatsFigures::labelsCarryTheYear(std::size_t days) {
    return days > 366;
}

const Rule* StatsFigures::lookup(const std::vector<Rule>& rules, const std::string& name) {
    auto found =
        std::find_if(rules.begin(), rules.end(), [&](const Rule& rule) { return rule.name == name; });
    return found == rules.end() ? nullptr : &*found;
}

std::vector<StatsFigures::RuleRow>
StatsFigures::freedList(const std::vector<ActivityStats::RuleTotals>& byRule) {
    std::vector<RuleRow> rows;
    for (const auto& row : byRule)
        if (row.freed.actions > 0)
            rows.push_back(RuleRow{row.rule, row.freed});
    return rows;
}

std::vector<StatsFigures::RuleRow>
StatsFigures::logOnlyList(const std::vector<ActivityStats::RuleTotals>& byRule,
                          const std::vector<Rule>& rules) {
    std::vector<RuleRow> rows;
    for (const auto& row : byRule) {
        const Rule* rule = row.would.actions >= 1 ? lookup(rules, row.rule) : nullptr;
        if (rule && rule->enabled && rule->dryRun)
            rows.push_back(RuleRow{row.rule, row.would});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const RuleRow& a, const RuleRow& b) { return a.totals.memory > b.totals.memory; });
    return rows;
}

double StatsFigures::rowsTop(const std::vector<RuleRow>& rows) {
    if (rows.empty())
        return 1;
    std::uint64_t top = 0;
    for (const auto& row : rows)
        top = std::max(top, row.totals.memory);
    return static_cast<double>(top);
}

double StatsFigures::barWidth(double cellWidth, std::uint64_t memory, double top) {
    double value = static_cast<double>(memory);
    double width = top > 1 ? cellWidth * value / top : cellWidth * value;
    return std::max(width, 4.0);
}

std::string StatsFigures::dayTitle(Date day, const Locale& locale, const std::string& zone) {
    return Format::date(day, Format::DateForm::weekdayDayMonth, locale, zone);
}

std::string StatsFigures::dayAmount(std::uint64_t memory, const Locale& locale) {
    return memory == 0 ? "Nothing freed" : Format::bytes(memory, locale);
}

std::string StatsFigures::chartValue(std::optional<std::size_t> selectedIndex, const Locale& locale,
                                     const std::string& zone) const {
    const ActivityStats::Day* day = nullptr;
    if (selectedIndex && *selectedIndex < daily.size())
        day = &daily[*selectedIndex];
    else if (auto most = std::ranges::max_element(daily, {}, &ActivityStats::Day::memory);
             most != daily.end() && most->memory > 0)
        day = &*most;
    if (!day)
        return dayAmount(0, locale);
    return dayTitle(day->day, locale, zone) + ": " + dayAmount(day->memory, locale);
}

charts::Chart StatsFigures::dailyChart(std::optional<std::size_t> selectedIndex, const Colors& colors,
                                       const Locale& locale, const std::string& zone) const {
    charts::Chart chart;
    std::vector<double> values = ticks(daily);
    chart.x = {0, static_cast<double>(daily.size())};
    chart.y = {0, values.empty() ? 1 : values.back()};
    chart.labelColor = colors.secondary;
    chart.layers.push_back(charts::GridLines{values, colors.grid});
    for (double value : values)
        chart.yLabels.push_back(charts::AxisLabel{
            value, value == 0
                       ? QStringLiteral("0")
                       : QString::fromStdString(Format::bytes(static_cast<std::uint64_t>(value), locale))});

    double fraction = barFraction(daily.size());
    std::size_t every = labelEvery(daily.size());
    auto labelForm =
        labelsCarryTheYear(daily.size()) ? Format::DateForm::dayMonthYear : Format::DateForm::dayMonth;
    charts::Bars bars;
    for (std::size_t i = 0; i < daily.size(); ++i) {
        double slot = static_cast<double>(i);
        bool strong = !selectedIndex || *selectedIndex == i;
        bars.bars.push_back(charts::Bar{slot + (1 - fraction) / 2, slot + (1 + fraction) / 2, 0,
                                        static_cast<double>(daily[i].memory),
                                        strong ? colors.accent : withAlpha(colors.accent, 0.4f), 3});
        chart.points.push_back(slot + 0.5);
        if (i % every == 0)
            chart.xLabels.push_back(charts::AxisLabel{
                slot + 0.5, QString::fromStdString(Format::date(daily[i].day, labelForm, locale, zone))});
    }
    chart.layers.push_back(std::move(bars));

    if (selectedIndex && *selectedIndex < daily.size()) {
        const auto& picked = daily[*selectedIndex];
        charts::Annotation note;
        note.at = static_cast<double>(*selectedIndex) + 0.5;
        note.lines = {{QString::fromStdString(dayTitle(picked.day, locale, zone)), colors.secondary},
                      {QString::fromStdString(dayAmount(picked.memory, locale)), colors.primary}};
        note.background = colors.background;
        note.border = colors.border;
        chart.annotation = std::move(note);
    }
    return chart;
}

} // namespace pelmora
