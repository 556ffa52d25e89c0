#pragma once

#include "app/model/history/LoadPoint.h"
#include "app/model/text/UserLocale.h"
#include "app/ui/blocks/MemoryFigures.h"
#include "app/ui/charts/Chart.h"
#include "core/store/Date.h"
#include "core/system/CPULoad.h"

#include <optional>
#include <string>
#include <vector>

namespace pelmora {

// The line the CPU block names as the busiest: only its title and CPU share are shown.
struct BusiestLine {
    std::string title;
    double cpu = 0;
};

// Everything the CPU block shows, worked out from the latest load and the last hour.
struct CpuFigures {
    // The chart and the peak need this many points of the last hour.
    static constexpr std::size_t minimumPoints = 2;
    static constexpr double chartSpan = 3600;
    // The busiest line is named from a tenth of a core on (percent of one core).
    static constexpr double busiestThreshold = 10.0;

    // Whether the machine has performance and efficiency cores, so that the figures speak of kinds of
    // core; otherwise they split the load into user and system time.
    static bool twoKinds(const CPULoad& cpu) { return cpu.efficiencyCores >= 1; }
    // "2.3 of 8 cores": one fraction digit, the plain count, always "cores".
    static std::string part(double busy, int cores, const Locale& locale = userLocale());
    // The whole machine's busy cores in the same form.
    static std::string load(const CPULoad& cpu, const Locale& locale = userLocale());
    // The most cores busy at once over the points.
    static double peak(const std::vector<LoadPoint>& points);

    std::string loadText;
    bool showsChart = false;
    charts::Range timeDomain;
    charts::Range coreDomain;
    std::vector<double> gridLines;
    std::string chartAccessibleName;
    std::string chartAccessibleValue;
    std::string chartHelp;
    std::vector<FigureRow> rows;

    static CpuFigures of(const CPULoad& cpu, Date sampled, const std::vector<LoadPoint>& points,
                         const std::optional<BusiestLine>& busiest, const Locale& locale = userLocale());

    // The last hour as efficiency cores below and performance cores on top, in these figures' domains,
    // a line of the ground they are drawn on between them.
    charts::Chart chart(const std::vector<LoadPoint>& points, QColor efficiency, QColor performance,
                        QColor grid, QColor ground = {}) const;
};

} // namespace pelmora
