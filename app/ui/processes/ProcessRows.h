#pragma once

#include "app/model/history/HistoryPoint.h"
#include "app/model/processes/Grouping.h"
#include "app/model/processes/Line.h"
#include "app/model/text/UserLocale.h"
#include "app/ui/charts/Chart.h"
#include "core/model/ProcRow.h"
#include "core/model/Protection.h"
#include "core/rules/Rule.h"
#include "core/store/Date.h"
#include "core/system/Lowered.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// What the Processes section shows and offers, worked out from plain values: the lines of the table,
// the texts of its cells, the items of its menus, the figures of the inspectors and the processes a
// force quit or terminate of a group may touch.
namespace pelmora::ProcessRows {

enum class Column { name, memory, inRAM, compressed, cpu, unusedFor, runningFor, pid };
inline constexpr std::array<Column, 8> allColumns{Column::name,       Column::memory, Column::inRAM,
                                                  Column::compressed, Column::cpu,    Column::unusedFor,
                                                  Column::runningFor, Column::pid};

std::string_view title(Column column);
// None for the column that cannot be sorted.
std::optional<LineComparator::Key> sortKey(Column column);
int minimumWidth(Column column);
int idealWidth(Column column);
using ColumnWidths = std::array<int, allColumns.size()>;
// The columns' widths in a table that many pixels wide, from their minimums and ideals: Name gives up
// width first, down to its minimum, then the others alike down to theirs, then Name again down to
// nameLeast, the least that still reads in a narrow window; what is left over goes to Name. Below that
// every column keeps its least and the table scrolls.
ColumnWidths fittedWidths(int available, const ColumnWidths& minimums, const ColumnWidths& ideals,
                          int nameLeast);
// The texts among which lies the widest a cell of the column can show; none for Name, which is shortened.
std::vector<std::string> widestCells(Column column, const Locale& locale = userLocale());
// The help text of every cell of the column; empty when none.
std::string_view help(Column column);

inline constexpr std::string_view searchPrompt = "Name, command, project or PID";

// The process is kept by a search when its name, command line, project, session label or pid contains
// the text, without regard to case. The text is used as typed; an empty one keeps every process.
bool matches(const ProcRow& row, std::string_view search);

// The table's lines: the matching rows grouped, then ordered by `order` at every depth, named and
// ordered by the context.
std::vector<Line> lines(const std::vector<ProcRow>& rows, std::string_view search, Grouping grouping,
                        double ratio, const std::vector<LineComparator>& order, const LineContext& context);

// Empty below 0.05 so that a cell never reads 0.0; else one fraction digit, grouped.
std::string cpuCell(double cpu, const Locale& locale = userLocale());
// The text of one cell; durations are measured to `now`, the date of the latest sample.
std::string cell(const Line& line, Column column, Date now, const Locale& locale = userLocale());

// Where the grouping setting names no grouping, the table groups by app.
Grouping grouping(const std::string& stored);

// The row behind a line of one process, by its first pid; none for a group or a process that is gone.
const ProcRow* rowOf(const Line& line, const std::vector<ProcRow>& rows);

// The lines as far as anything may act on them: every process the protection shields is taken out, and
// a line left with none is dropped.
struct Spared {
    std::vector<Line> lines;
    // Processes taken out, each counted once.
    int leftOut = 0;
    // Why they were.
    std::set<Shield> reasons;
};
Spared spareProtected(const std::vector<Line>& lines, const std::vector<ProcRow>& rows,
                      const Protection& protection);
// How many lines spareProtected would keep, without making them.
std::size_t reachable(const std::vector<const Line*>& lines, const std::vector<ProcRow>& rows,
                      const Protection& protection);
// "Force Quit 3 Items…", or "Force Quit…" for one.
std::string forceQuitTitle(std::size_t lines);
// "Left alone: " and why, for processes left out for those reasons.
std::string leftAlone(const std::set<Shield>& reasons);

// The force-quit confirmation for lines already spared.
struct ForceQuitQuestion {
    std::string title;
    std::string message;
};
ForceQuitQuestion forceQuitQuestion(const Spared& spared);

// One item of a row's menu.
// `leftAlone` is no action: it says why the others are missing.
enum class Action {
    quit,
    relaunch,
    addRule,
    terminate,
    copyCommand,
    showFolder,
    forceQuit,
    divider,
    leftAlone
};
struct MenuItem {
    Action action = Action::divider;
    std::string label;

    bool operator==(const MenuItem&) const = default;
};
// The actions of one line: an app's (it has a bundle id) or another line's; `row` is the line's own
// process when it is one that the latest sample still has.
std::vector<MenuItem> rowActions(const Line& line, bool isApp, const ProcRow* row);
// The whole menu of the rows it was opened for (`resolved`, and `spared` of them): one line's actions
// and its force quit, or one force quit of several lines, or nothing. What the protection takes out is
// not offered, and a menu left with nothing to act on says why.
std::vector<MenuItem> rowMenu(const std::vector<Line>& resolved, const Spared& spared, bool isApp,
                              const ProcRow* row);

// The rule proposed for an app line: restart it when it grows, switched off and logging only.
Rule appRule(const Line& line, const std::string& bundleID);
// The rule proposed for a process: stop it when idle. None when the process gives no name to match,
// which would match every process.
std::optional<Rule> commandRule(const ProcSample& sample);

// What several selected lines add up to, each process counted once (by pid and start time).
struct SelectionTotals {
    std::uint64_t memory = 0;
    double cpu = 0;
    int processes = 0;
};
SelectionTotals totals(const std::vector<const Line*>& lines, const std::vector<ProcRow>& rows);
// "253.3 %".
std::string cpuPercent(double cpu, const Locale& locale = userLocale());

// A label and its value in an inspector; help is the tooltip, empty when none.
struct Fact {
    // A command line is long: it is shown wrapped, in the fixed font.
    enum class Kind { plain, command };

    std::string label;
    std::string value;
    std::string help;
    Kind kind = Kind::plain;
    // The texts among which lies the widest the value can read, which it is never narrower than; empty
    // for a value that may be shortened.
    std::vector<std::string> widest{};

    bool operator==(const Fact&) const = default;
};

// Whether this platform's sampler measures each process's time on performance cores apart from its
// time on efficiency cores. Linux keeps no such split per process.
inline constexpr bool sampledPerCoreKind = false;

// The share on performance cores means something only where the sampler splits it per process, the
// machine has efficiency cores and the process used at least 1 % of a core.
bool showsPerformanceCores(const ProcRow* row, bool perCoreKind, int efficiencyCores);

// The facts of the one selected line.
std::vector<Fact> facts(const Line& line, const ProcRow* row, Date now, bool perCoreKind, int efficiencyCores,
                        const Locale& locale = userLocale());
// The facts of its process: pid, parent, session, project, working folder, ports and command.
std::vector<Fact> processFacts(const ProcRow& row, const std::vector<ProcRow>& rows,
                               const std::vector<int>& ports, const std::filesystem::path& home);

enum class PriorityButton { none, lower, restore };
PriorityButton priorityButton(const Line& line, bool isApp, const std::map<std::int32_t, Lowered>& lowered);

// The charts need two points of history.
bool showsCharts(const std::vector<HistoryPoint>& history);
// Footprints are plotted in MiB.
double mebibytes(std::uint64_t bytes);
// 0 to 100, or up to the busiest point when it went above one core.
charts::Range cpuDomain(const std::vector<HistoryPoint>& history);
struct ChartLook {
    QColor area;
    QColor compressed;
    QColor grid;
    QColor label;
    // What the charts are drawn on: a gap of it sets the compressed line apart from the area it crosses.
    QColor ground{};
};
// The time axis: labels at round times of the wall clock, utcOffset seconds from UTC, at most maxTicks.
struct ChartTimes {
    double utcOffset = 0;
    int maxTicks = 4;
    Locale locale = userLocale();
    std::string zone;
};
// Footprint as an area and its compressed part as a line over it, in MiB over the sample dates, with
// the values at the grid lines and the times below.
charts::Chart memoryChart(const std::vector<HistoryPoint>& history, const ChartLook& look,
                          const ChartTimes& times);
// CPU share as an area over cpuDomain(), labelled like the memory chart.
charts::Chart cpuChart(const std::vector<HistoryPoint>& history, const ChartLook& look,
                       const ChartTimes& times);
// "Memory of Safari over the last 5m".
std::string chartName(std::string_view what, const Line& line, const std::vector<HistoryPoint>& history,
                      Date now, const Locale& locale = userLocale());
// What the charts read out: the latest point and the highest. "412 MB now, at most 450 MB, 12 MB of it
// compressed" ("none of it compressed" without any); "3.2 % now, at most 45.0 %". Empty without points.
std::string memoryChartValue(const std::vector<HistoryPoint>& history, const Locale& locale = userLocale());
std::string cpuChartValue(const std::vector<HistoryPoint>& history, const Locale& locale = userLocale());

} // namespace pelmora::ProcessRows
