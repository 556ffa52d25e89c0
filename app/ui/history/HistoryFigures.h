#pragma once

#include "app/model/text/UserLocale.h"
#include "app/ui/charts/Chart.h"
#include "app/ui/history/HistoryRange.h"
#include "core/history/Moment.h"
#include "core/store/Date.h"
#include "core/system/SystemMemory.h"
#include "core/text/Locale.h"

#include <QColor>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelmora {

// A stretch of time over which the kernel reported memory pressure above normal.
struct PressureBand {
    Date start;
    Date end;
    Pressure pressure = Pressure::normal;

    bool operator==(const PressureBand&) const = default;
};

// The memory chart's lines beside the used area: a machine without a compressor or without swap has no
// line of it to show.
struct MemoryLines {
    bool compressed = true;
    bool swap = true;
    bool operator==(const MemoryLines&) const = default;
};

// What the History section shows of the recorded moments for a look-back ending at the latest sample:
// which moments, over which stretch of time, which one is in focus, and the two charts.
struct HistoryFigures {
    // The moments within the look-back, in the model's order; they point into the model's list.
    std::vector<const Moment*> shown;
    // Fewer than two moments show no chart.
    bool showsCharts = false;
    // Seconds, as Date counts them.
    charts::Range domain;
    // Index into shown of the moment in focus.
    std::size_t focus = 0;
    // The focus is the newest shown moment, or one just like it.
    bool isLatest = true;
    std::vector<PressureBand> bands;
    // Gigabytes of 2^30 bytes.
    double memoryTop = 1;
    // Busy cores.
    double cpuTop = 1;

    static HistoryFigures of(const std::vector<Moment>& moments, Date now, HistoryRange range,
                             std::optional<Date> selected);

    const Moment& focused() const { return *shown.at(focus); }

    // The moments dated at or after now less the look-back, in their order.
    static std::vector<const Moment*> shownMoments(const std::vector<Moment>& moments, Date now,
                                                   HistoryRange range);
    // From the oldest shown moment to now; when the clock was set back and moments lie after now, or
    // their dates run backwards, from the earliest to the latest of them all.
    static charts::Range timeDomain(const std::vector<const Moment*>& shown, Date now);
    // The nearest moment to the selected date, the older of two as near; the newest without one.
    // None when there are no moments.
    static std::optional<std::size_t> nearest(const std::vector<const Moment*>& shown,
                                              std::optional<Date> selected);
    static Pressure level(std::int64_t raw);
    // One band for each neighbouring pair whose first moment was under pressure.
    static std::vector<PressureBand> pressureBands(const std::vector<const Moment*>& shown);
    // The largest of total memory and swap in use, in GB. A top of nothing at all still gives a scale.
    static double memoryTopOf(const std::vector<const Moment*>& shown);
    // The most cores any moment counted.
    static double cpuTopOf(const std::vector<const Moment*>& shown);

    // How much of the look-back is recorded, where that is less than the look-back by more than a gap
    // (a fresh start, or a return after a pause): "Recorded so far: 12 minutes of the last 6 hours."
    static std::optional<std::string> recordedSoFar(const charts::Range& domain, Date now, HistoryRange range,
                                                    const Locale& locale = userLocale());

    static double gigabytes(std::uint64_t bytes);
    // Grid lines and labels of the memory axis, within 0 to the top.
    static std::vector<double> memoryMarks(double top);
    // Whole gigabytes, cut toward zero: 1.5 reads "1 GB"; none for a value that is not a number.
    static std::optional<std::string> memoryLabel(double gigabytes, const Locale& locale);
    static std::vector<double> cpuMarks(double top);
    // "0", else the busy cores ("1 core", "1.5 cores"); none for a value that is not a number.
    static std::optional<std::string> cpuLabel(double cores, const Locale& locale);

    struct Colors {
        QColor accent;
        QColor orange;
        QColor purple;
        QColor gray;
        QColor yellow;
        QColor red;
        // Grid lines and the focus line.
        QColor grid;
        QColor focus;
        QColor label;
        // What the charts and their legends are drawn on.
        QColor ground;
    };
    // Time labels and vertical grid lines stand at round times of the wall clock, utcOffset seconds
    // from UTC, at most maxTimeTicks of them.
    struct Axis {
        double utcOffset = 0;
        int maxTimeTicks = 6;
        Locale locale;
        std::string zone;
    };
    // Room kept free after the newest moment, in pixels.
    static constexpr double endRoom = 20;
    // Each line where the machine has it now or a shown moment recorded some of it.
    MemoryLines memoryLines(bool compressedNow, bool hasSwap) const;
    charts::Chart memoryChart(const Colors& colors, const Axis& axis, MemoryLines lines = {}) const;
    charts::Chart cpuChart(const Colors& colors, const Axis& axis) const;
    // A moment more than this many seconds after the one before starts a new stretch of the charts: in
    // between Pelmora was not running.
    static constexpr double gapAfter = 120;

    // What each colour of a chart stands for, in the order of the chart's series.
    struct LegendEntry {
        QColor color;
        std::string text;
        bool operator==(const LegendEntry&) const = default;
    };
    static std::vector<LegendEntry> memoryLegend(const Colors& colors, MemoryLines lines = {});
    // Performance and efficiency cores where the machine has both kinds and the moments split them, else
    // all cores as one.
    std::vector<LegendEntry> cpuLegend(const Colors& colors, bool coreKinds) const;

private:
    // The shown moments by date, for lines that do not run back on themselves.
    std::vector<const Moment*> byDate() const;
    void addTimeAxis(charts::Chart& chart, const Colors& colors, const Axis& axis) const;
    void addFocus(charts::Chart& chart, const Colors& colors) const;
};

} // namespace pelmora
