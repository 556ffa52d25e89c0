#include "app/ui/history/HistoryFigures.h"

#include "app/model/text/Format.h"
#include "app/ui/charts/Ticks.h"
#include "app/ui/common/Tone.h"
#include "core/suggestions/Cores.h"

#include <algorithm>
#include <cmath>

namespace pelmora {

namespace {

// How tall the stripe is that marks a stretch of pressure along the top of the memory chart, in pixels.
constexpr double bandMark = 4;

// The fills of the charts' areas, which their legends show too.
QColor usedFill(const HistoryFigures::Colors& colors) {
    return seriesFill(colors.accent, colors.ground);
}

QColor performanceFill(const HistoryFigures::Colors& colors) {
    return seriesFill(colors.accent, colors.ground);
}

QColor efficiencyFill(const HistoryFigures::Colors& colors) {
    return seriesFill(colors.gray, colors.ground);
}

} // namespace

HistoryFigures HistoryFigures::of(const std::vector<Moment>& moments, Date now, HistoryRange range,
                                  std::optional<Date> selected) {
    HistoryFigures figures;
    figures.shown = shownMoments(moments, now, range);
    figures.showsCharts = figures.shown.size() >= 2;
    if (!figures.showsCharts)
        return figures;
    figures.domain = timeDomain(figures.shown, now);
    figures.focus = nearest(figures.shown, selected).value_or(0);
    figures.isLatest = figures.focused() == *figures.shown.back();
    figures.bands = pressureBands(figures.shown);
    figures.memoryTop = memoryTopOf(figures.shown);
    figures.cpuTop = cpuTopOf(figures.shown);
    return figures;
}

std::vector<const Moment*> HistoryFigures::shownMoments(const std::vector<Moment>& moments, Date now,
                                                        HistoryRange range) {
    Date start = now - lookBack(range);
    std::vector<const Moment*> shown;
    for (const auto& moment : moments)
        if (moment.date >= start)
            shown.push_back(&moment);
    return shown;
}

charts::Range HistoryFigures::timeDomain(const std::vector<const Moment*>& shown, Date now) {
    // Every shown moment lies at or after the look-back's start, so the earliest of them is the later of
    // the two; taking the extremes rather than the first keeps a history whose clock went back in view.
    double low = now.seconds;
    double high = now.seconds;
    bool first = true;
    for (const Moment* moment : shown) {
        double at = moment->date.seconds;
        if (!std::isfinite(at))
            continue;
        low = first ? at : std::min(low, at);
        high = std::max(high, at);
        first = false;
    }
    return {low, high};
}

std::optional<std::string> HistoryFigures::recordedSoFar(const charts::Range& domain, Date now,
                                                         HistoryRange range, const Locale& locale) {
    double recorded = now.seconds - domain.low;
    if (!std::isfinite(recorded) || recorded >= lookBack(range) - gapAfter)
        return std::nullopt;
    std::string last;
    switch (range) {
    case HistoryRange::hour:
        last = "hour";
        break;
    case HistoryRange::sixHours:
        last = "6 hours";
        break;
    case HistoryRange::day:
        last = "24 hours";
        break;
    }
    auto minutes = static_cast<std::int64_t>(std::max(0.0, recorded) / 60);
    return "Recorded so far: " + Format::minutesInFull(minutes, locale) + " of the last " + last + ".";
}

std::optional<std::size_t> HistoryFigures::nearest(const std::vector<const Moment*>& shown,
                                                   std::optional<Date> selected) {
    if (shown.empty())
        return std::nullopt;
    if (!selected)
        return shown.size() - 1;
    std::size_t best = 0;
    double bestDistance = std::abs(shown[0]->date - *selected);
    for (std::size_t i = 1; i < shown.size(); ++i)
        if (double distance = std::abs(shown[i]->date - *selected); distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    return best;
}

Pressure HistoryFigures::level(std::int64_t raw) {
    if (raw == 4)
        return Pressure::critical;
    if (raw == 2)
        return Pressure::warning;
    return Pressure::normal;
}

std::vector<PressureBand> HistoryFigures::pressureBands(const std::vector<const Moment*>& shown) {
    std::vector<PressureBand> bands;
    for (std::size_t i = 0; i + 1 < shown.size(); ++i)
        if (Pressure pressure = level(shown[i]->pressure); pressure != Pressure::normal)
            bands.push_back(PressureBand{shown[i]->date, shown[i + 1]->date, pressure});
    return bands;
}

double HistoryFigures::gigabytes(std::uint64_t bytes) {
    return static_cast<double>(bytes) / 1073741824.0;
}

double HistoryFigures::memoryTopOf(const std::vector<const Moment*>& shown) {
    std::uint64_t top = 0;
    for (const Moment* moment : shown)
        top = std::max({top, moment->total, moment->swapUsed});
    // Moments that know no memory at all would give a scale without height.
    return top == 0 ? 1 : gigabytes(top);
}

double HistoryFigures::cpuTopOf(const std::vector<const Moment*>& shown) {
    std::int64_t top = 0;
    for (const Moment* moment : shown)
        top = std::max(top, moment->cores);
    return top <= 0 ? 1 : static_cast<double>(top);
}

std::vector<double> HistoryFigures::memoryMarks(double top) {
    std::vector<double> marks;
    for (double value : charts::niceTicks(0, top, 5).values)
        if (value <= top)
            marks.push_back(value);
    return marks;
}

std::optional<std::string> HistoryFigures::memoryLabel(double gigabytes, const Locale& locale) {
    if (!std::isfinite(gigabytes))
        return std::nullopt;
    // Beyond the integers a long long holds no memory figure lies: the label stops at their end.
    double whole = std::clamp(std::trunc(gigabytes), -9.2e18, 9.2e18);
    return Format::number(whole, locale) + " GB";
}

std::vector<double> HistoryFigures::cpuMarks(double top) {
    return {0, top / 2, top};
}

std::optional<std::string> HistoryFigures::cpuLabel(double cores, const Locale& locale) {
    if (!std::isfinite(cores))
        return std::nullopt;
    if (cores == 0)
        return "0";
    return pelmora::cores(cores * 100, std::nullopt, locale);
}

std::vector<const Moment*> HistoryFigures::byDate() const {
    std::vector<const Moment*> sorted = shown;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Moment* a, const Moment* b) { return a->date < b->date; });
    return sorted;
}

void HistoryFigures::addTimeAxis(charts::Chart& chart, const Colors& colors, const Axis& axis) const {
    for (double at : charts::timeTicks(domain.low, domain.high, axis.utcOffset, axis.maxTimeTicks)) {
        chart.layers.push_back(charts::RuleLine{Qt::Vertical, at, colors.grid, 1, false});
        chart.xLabels.push_back(charts::AxisLabel{
            at,
            QString::fromStdString(Format::date(Date{at}, Format::DateForm::time, axis.locale, axis.zone))});
    }
}

void HistoryFigures::addFocus(charts::Chart& chart, const Colors& colors) const {
    chart.layers.push_back(charts::RuleLine{Qt::Vertical, focused().date.seconds, colors.focus, 1, true});
    for (const Moment* moment : byDate())
        chart.points.push_back(moment->date.seconds);
}

MemoryLines HistoryFigures::memoryLines(bool compressedNow, bool hasSwap) const {
    MemoryLines lines{compressedNow, hasSwap};
    for (const Moment* moment : shown) {
        lines.compressed = lines.compressed || moment->compressed > 0;
        lines.swap = lines.swap || moment->swapUsed > 0;
    }
    return lines;
}

charts::Chart HistoryFigures::memoryChart(const Colors& colors, const Axis& axis, MemoryLines lines) const {
    charts::Chart chart;
    chart.x = domain;
    chart.y = {0, memoryTop};
    chart.xEndRoom = endRoom;
    chart.labelColor = colors.label;
    std::vector<double> marks = memoryMarks(memoryTop);
    chart.layers.push_back(charts::GridLines{marks, colors.grid});
    for (double mark : marks)
        if (auto text = memoryLabel(mark, axis.locale))
            chart.yLabels.push_back(charts::AxisLabel{mark, QString::fromStdString(*text)});
    addTimeAxis(chart, colors, axis);

    charts::Bands bands;
    for (const auto& band : this->bands)
        bands.bands.push_back(
            charts::Band{band.start.seconds, band.end.seconds,
                         withAlpha(band.pressure == Pressure::critical ? colors.red : colors.yellow, 0.15f)});
    // Faint, so that the series stay clear over it, and marked along the top by a stripe that stands out.
    charts::Bands stripes{{}, bandMark, colors.ground};
    for (const auto& band : bands.bands)
        stripes.bands.push_back({band.from, band.to, withAlpha(band.color, 1)});
    chart.layers.push_back(std::move(bands));

    charts::StackedAreas used;
    used.layers.resize(1);
    used.colors = {usedFill(colors)};
    used.gap = gapAfter;
    // Each line crosses the used area in a hue of its own: a gap of the ground sets it apart.
    charts::LineSeries compressed{{}, {}, colors.orange, 1.5, gapAfter, colors.ground};
    charts::LineSeries swap{{}, {}, colors.purple, 1.5, gapAfter, colors.ground};
    for (const Moment* moment : byDate()) {
        double at = moment->date.seconds;
        used.xs.push_back(at);
        used.layers[0].push_back(gigabytes(moment->used));
        compressed.xs.push_back(at);
        compressed.ys.push_back(gigabytes(moment->compressed));
        swap.xs.push_back(at);
        swap.ys.push_back(gigabytes(moment->swapUsed));
    }
    chart.layers.push_back(std::move(used));
    if (lines.compressed)
        chart.layers.push_back(std::move(compressed));
    if (lines.swap)
        chart.layers.push_back(std::move(swap));
    chart.layers.push_back(std::move(stripes));
    addFocus(chart, colors);
    return chart;
}

charts::Chart HistoryFigures::cpuChart(const Colors& colors, const Axis& axis) const {
    charts::Chart chart;
    chart.x = domain;
    chart.y = {0, cpuTop};
    chart.xEndRoom = endRoom;
    chart.labelColor = colors.label;
    std::vector<double> marks = cpuMarks(cpuTop);
    chart.layers.push_back(charts::GridLines{marks, colors.grid});
    for (double mark : marks)
        if (auto text = cpuLabel(mark, axis.locale))
            chart.yLabels.push_back(charts::AxisLabel{mark, QString::fromStdString(*text)});
    addTimeAxis(chart, colors, axis);

    charts::StackedAreas areas;
    areas.layers.resize(2);
    areas.colors = {efficiencyFill(colors), performanceFill(colors)};
    areas.gap = gapAfter;
    // The two kinds of core differ in hue alone: a line of the ground runs between them.
    areas.separator = colors.ground;
    for (const Moment* moment : byDate()) {
        if (!moment->performance)
            continue;
        areas.xs.push_back(moment->date.seconds);
        areas.layers[0].push_back(moment->efficiency.value_or(0));
        areas.layers[1].push_back(*moment->performance);
    }
    chart.layers.push_back(std::move(areas));
    addFocus(chart, colors);
    return chart;
}

std::vector<HistoryFigures::LegendEntry> HistoryFigures::memoryLegend(const Colors& colors,
                                                                      MemoryLines lines) {
    std::vector<LegendEntry> entries{{usedFill(colors), "Used"}};
    if (lines.compressed)
        entries.push_back({colors.orange, "Compressed"});
    if (lines.swap)
        entries.push_back({colors.purple, "Swap"});
    return entries;
}

std::vector<HistoryFigures::LegendEntry> HistoryFigures::cpuLegend(const Colors& colors,
                                                                   bool coreKinds) const {
    bool split = coreKinds && std::any_of(shown.begin(), shown.end(), [](const Moment* moment) {
                     return moment->efficiency.has_value();
                 });
    if (!split)
        return {{performanceFill(colors), "All cores"}};
    return {{performanceFill(colors), "Performance cores"}, {efficiencyFill(colors), "Efficiency cores"}};
}

} // namespace pelmora
