/*
 * Turns one CPU sample, the last hour's load points and an optional busiest line into everything
 * the CPU block shows: the load text, chart domains and grid lines, accessible strings and figure
 * rows. chart() then draws the points in the domains that of() worked out, so it must be called on
 * figures made by of(). A machine with efficiency cores gets one row per kind of core; any other
 * gets user and system rows. A Peak row follows when the chart shows, and a Busiest row when the
 * busiest line reaches the threshold.
 */
#include "app/ui/blocks/CpuFigures.h"

#include "app/model/text/Format.h"
#include "core/suggestions/Cores.h"

#include <algorithm>

namespace pelmora {

std::string CpuFigures::part(double busy, int cores, const Locale& locale) {
    return Format::decimal(busy, locale) + " of " + std::to_string(cores) + " cores";
}

std::string CpuFigures::load(const CPULoad& cpu, const Locale& locale) {
    // user and system are fractions of the whole machine, so multiplying by the core count gives
    // busy cores: with 0.2 and 0.1 on 8 cores, that is 2.4, which reads "2.4 of 8 cores".
    return part((cpu.user + cpu.system) * cpu.cores, cpu.cores, locale);
}

double CpuFigures::peak(const std::vector<LoadPoint>& points) {
    // Starting at 0, an empty list gives a peak of 0.
    double highest = 0;
    for (const auto& point : points)
        highest = std::max(highest, point.performance + point.efficiency);
    return highest;
}

CpuFigures CpuFigures::of(const CPULoad& cpu, Date sampled, const std::vector<LoadPoint>& points,
                          const std::optional<BusiestLine>& busiest, const Locale& locale) {
    CpuFigures figures;
    figures.loadText = load(cpu, locale);
    figures.showsChart = points.size() >= minimumPoints;
    if (!points.empty()) {
        // The axis covers the chartSpan seconds before the sample, but starts no earlier than the
        // first point. With the sample at 10000 and the first point at 7000, it starts at 7000;
        // with the first point at 5000, it starts at 6400.
        double start = std::max(sampled.seconds - chartSpan, points.front().date.seconds);
        // A clock set back can put the first point after the sample: the axis then ends where it starts.
        figures.timeDomain = {start, std::max(sampled.seconds, start)};
    }
    double coreCount = static_cast<double>(cpu.cores);
    // At least one core, so a reading of zero cores still gives the axis some height.
    figures.coreDomain = {0, std::max(coreCount, 1.0)};
    // Lines at no cores, half of them and all of them.
    figures.gridLines = {0, coreCount * 0.5, coreCount};
    figures.chartAccessibleValue = figures.loadText + " busy now";
    if (twoKinds(cpu)) {
        figures.chartAccessibleName =
            "CPU load over the last hour, performance cores stacked on efficiency cores";
        figures.chartHelp = "Last hour. Blue: performance cores, grey: efficiency cores.";
    } else {
        figures.chartAccessibleName = "CPU load over the last hour";
        figures.chartHelp = "Busy cores over the last hour.";
    }

    if (twoKinds(cpu)) {
        FigureRow performance;
        performance.label = "Performance";
        performance.square = Tone::accent;
        // The performance cores are whatever is not an efficiency core.
        performance.value = part(cpu.performance, cpu.cores - cpu.efficiencyCores, locale);
        figures.rows.push_back(std::move(performance));
        FigureRow efficiency;
        efficiency.label = "Efficiency";
        efficiency.square = Tone::gray;
        efficiency.value = part(cpu.efficiency, cpu.efficiencyCores, locale);
        figures.rows.push_back(std::move(efficiency));
    } else {
        FigureRow user;
        user.label = "User";
        // A fraction of the machine, times cores times 100, is a percent of one core: 0.25 on 8
        // cores gives 200.
        user.value = pelmora::cores(cpu.user * cpu.cores * 100, std::nullopt, locale);
        figures.rows.push_back(std::move(user));
        FigureRow system;
        system.label = "System";
        system.value = pelmora::cores(cpu.system * cpu.cores * 100, std::nullopt, locale);
        figures.rows.push_back(std::move(system));
    }
    if (figures.showsChart) {
        FigureRow highest;
        highest.label = "Peak";
        highest.value = pelmora::cores(peak(points) * 100, std::nullopt, locale);
        highest.valueHelp = "Highest in the last hour";
        figures.rows.push_back(std::move(highest));
    }
    // busiest->cpu is already a percent of one core, the same unit as the threshold.
    if (busiest && busiest->cpu >= busiestThreshold) {
        FigureRow line;
        line.label = "Busiest";
        line.value = busiest->title + ", " + pelmora::cores(busiest->cpu, std::nullopt, locale);
        figures.rows.push_back(std::move(line));
    }
    return figures;
}

charts::Chart CpuFigures::chart(const std::vector<LoadPoint>& points, QColor efficiency, QColor performance,
                                QColor grid, QColor ground) const {
    charts::Chart chart;
    chart.x = timeDomain;
    chart.y = coreDomain;
    chart.layers.push_back(charts::GridLines{gridLines, grid});
    charts::StackedAreas areas;
    // Layer 0, efficiency, is drawn at the bottom and layer 1, performance, is stacked on it,
    // matching the order of the colours.
    areas.layers.resize(2);
    for (const auto& point : points) {
        areas.xs.push_back(point.date.seconds);
        areas.layers[0].push_back(point.efficiency);
        areas.layers[1].push_back(point.performance);
    }
    areas.colors = {efficiency, performance};
    areas.separator = ground;
    chart.points = areas.xs;
    chart.layers.push_back(std::move(areas));
    return chart;
}

} // namespace pelmora
