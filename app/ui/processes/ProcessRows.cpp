#include "app/ui/processes/ProcessRows.h"
#include "app/model/text/Format.h"
#include "app/ui/charts/Ticks.h"
#include "app/ui/common/WidestFigures.h"
#include "core/text/Text.h"

#include <QString>

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

namespace pelmora::ProcessRows {

namespace {

const std::string ellipsis = "\u2026";

bool contains(const std::string& text, const QString& search) {
    return QString::fromStdString(text).contains(search, Qt::CaseInsensitive);
}

bool matchesText(const ProcRow& row, const QString& search) {
    return contains(row.sample.name, search) || contains(row.sample.commandLine(), search) ||
           contains(row.project.value_or(""), search) || contains(row.claudeSession.value_or(""), search) ||
           contains(std::to_string(row.sample.pid), search);
}

// A copy of the group without the processes in `spared`, to any depth.
Line withoutProcesses(const Line& line, const std::set<std::int32_t>& spared) {
    Line out = line;
    out.pids.clear();
    out.starts.clear();
    bool paired = line.starts.size() == line.pids.size();
    for (std::size_t i = 0; i < line.pids.size(); ++i) {
        if (spared.contains(line.pids[i]))
            continue;
        out.pids.push_back(line.pids[i]);
        if (paired)
            out.starts.push_back(line.starts[i]);
    }
    if (line.children) {
        out.children->clear();
        for (const auto& child : *line.children) {
            Line kept = withoutProcesses(child, spared);
            if (!kept.pids.empty() || kept.children)
                out.children->push_back(std::move(kept));
        }
    }
    return out;
}

// What shields a pid, from its row where it has one.
class Shields {
public:
    // Only the rows of the lines' processes are looked up: a few lines are asked of at every sample.
    template <typename Lines>
    Shields(const Lines& lines, const std::vector<ProcRow>& rows, const Protection& protection)
        : m_protection(protection) {
        std::vector<std::int32_t> wanted;
        for (const auto& line : lines) {
            const Line& held = deref(line);
            wanted.insert(wanted.end(), held.pids.begin(), held.pids.end());
        }
        std::sort(wanted.begin(), wanted.end());
        for (const auto& row : rows)
            if (std::binary_search(wanted.begin(), wanted.end(), row.sample.pid))
                m_byPid.try_emplace(row.sample.pid, &row);
    }
    Shield operator()(std::int32_t pid) const {
        auto row = m_byPid.find(pid);
        return row == m_byPid.end() ? m_protection.shield(pid) : m_protection.shield(row->second->sample);
    }

private:
    static const Line& deref(const Line& line) { return line; }
    static const Line& deref(const Line* line) { return *line; }

    const Protection& m_protection;
    std::unordered_map<std::int32_t, const ProcRow*> m_byPid;
};

// CPU shares up to a hundred busy cores, each digit in turn the widest.
std::vector<std::string> widestShares(const Locale& locale, const std::string& unit) {
    std::vector<std::string> out;
    for (int digit = 1; digit <= 9; ++digit)
        out.push_back(Format::decimal(digit * 1111.1, locale) + unit);
    return out;
}

} // namespace

std::string_view title(Column column) {
    switch (column) {
    case Column::name:
        return "Name";
    case Column::memory:
        return "Memory";
    case Column::inRAM:
        return "In RAM";
    case Column::compressed:
        return "Compressed";
    case Column::cpu:
        return "% CPU";
    case Column::unusedFor:
        return "Unused For";
    case Column::runningFor:
        return "Running For";
    case Column::pid:
        return "PID";
    }
    return {};
}

std::optional<LineComparator::Key> sortKey(Column column) {
    using Key = LineComparator::Key;
    switch (column) {
    case Column::name:
        return Key::title;
    case Column::memory:
        return Key::memory;
    case Column::inRAM:
        return Key::inRAM;
    case Column::compressed:
        return Key::compressed;
    case Column::cpu:
        return Key::cpu;
    case Column::unusedFor:
        return Key::unusedSince;
    case Column::runningFor:
        return Key::age;
    case Column::pid:
        return std::nullopt;
    }
    return std::nullopt;
}

int minimumWidth(Column column) {
    switch (column) {
    case Column::name:
        return 220;
    case Column::compressed:
        return 76;
    case Column::cpu:
    case Column::pid:
        return 44;
    default:
        return 70;
    }
}

int idealWidth(Column column) {
    switch (column) {
    case Column::name:
        return 360;
    case Column::compressed:
        return 92;
    case Column::cpu:
        return 52;
    case Column::pid:
        return 56;
    default:
        return 84;
    }
}

ColumnWidths fittedWidths(int available, const ColumnWidths& minimums, const ColumnWidths& ideals,
                          int nameLeast) {
    ColumnWidths widths = ideals;
    int others = 0;
    int othersSlack = 0;
    for (std::size_t i = 1; i < widths.size(); ++i) {
        others += ideals[i];
        othersSlack += std::max(ideals[i] - minimums[i], 0);
    }
    widths[0] = std::max(available - others, minimums[0]);
    int missing = widths[0] + others - available;
    if (missing <= 0)
        return widths;
    // What the others cannot give, Name gives, down to its least.
    if (missing > othersSlack)
        widths[0] = std::max(std::min(nameLeast, minimums[0]), minimums[0] - (missing - othersSlack));
    if (othersSlack == 0)
        return widths;
    // Each of the others gives up its share of what is missing, in proportion to the room it has.
    int given = 0;
    for (std::size_t i = 1; i < widths.size(); ++i) {
        int slack = std::max(ideals[i] - minimums[i], 0);
        int share = std::min(slack, (std::min(missing, othersSlack) * slack + othersSlack - 1) / othersSlack);
        widths[i] = ideals[i] - share;
        given += share;
    }
    // Rounding up may have given a pixel too many: Name takes it back.
    if (given > missing)
        widths[0] += given - missing;
    return widths;
}

std::vector<std::string> widestCells(Column column, const Locale& locale) {
    switch (column) {
    case Column::name:
        return {};
    case Column::memory:
    case Column::inRAM:
    case Column::compressed:
        return WidestFigures::bytes(locale);
    case Column::cpu:
        return widestShares(locale, "");
    case Column::unusedFor:
    case Column::runningFor:
        return WidestFigures::durations(locale);
    case Column::pid:
        return WidestFigures::digits(WidestFigures::pidDigits);
    }
    return {};
}

std::string_view help(Column column) {
    switch (column) {
    case Column::inRAM:
        return "Memory with the compressed part counted at the current compression ratio";
    case Column::cpu:
        return "100 is one full core";
    default:
        return {};
    }
}

bool matches(const ProcRow& row, std::string_view search) {
    return search.empty() ||
           matchesText(row, QString::fromUtf8(search.data(), static_cast<qsizetype>(search.size())));
}

std::vector<Line> lines(const std::vector<ProcRow>& rows, std::string_view search, Grouping grouping,
                        double ratio, const std::vector<LineComparator>& order, const LineContext& context) {
    if (search.empty())
        return Line::sorted(Line::build(rows, grouping, ratio, context), order, context);
    QString text = QString::fromUtf8(search.data(), static_cast<qsizetype>(search.size()));
    std::vector<ProcRow> kept;
    for (const auto& row : rows)
        if (matchesText(row, text))
            kept.push_back(row);
    return Line::sorted(Line::build(kept, grouping, ratio, context), order, context);
}

std::string cpuCell(double cpu, const Locale& locale) {
    return cpu < 0.05 ? std::string() : Format::decimal(cpu, locale);
}

std::string cell(const Line& line, Column column, Date now, const Locale& locale) {
    switch (column) {
    case Column::name:
        return line.title;
    case Column::memory:
        return Format::bytes(line.memory, locale);
    case Column::inRAM:
        return Format::bytes(line.inRAM, locale);
    case Column::compressed:
        return line.compressed == 0 ? std::string() : Format::bytes(line.compressed, locale);
    case Column::cpu:
        return cpuCell(line.cpu, locale);
    case Column::unusedFor:
        return Format::duration(line.unusedSince, now, locale);
    case Column::runningFor:
        return line.started ? Format::duration(*line.started, now, locale) : std::string();
    case Column::pid:
        return !line.children && !line.pids.empty() ? std::to_string(line.pids.front()) : std::string();
    }
    return {};
}

Grouping grouping(const std::string& stored) {
    return groupingFromRawValue(stored).value_or(Grouping::apps);
}

const ProcRow* rowOf(const Line& line, const std::vector<ProcRow>& rows) {
    if (line.children || line.pids.empty())
        return nullptr;
    for (const auto& row : rows)
        if (row.sample.pid == line.pids.front())
            return &row;
    return nullptr;
}

Spared spareProtected(const std::vector<Line>& lines, const std::vector<ProcRow>& rows,
                      const Protection& protection) {
    Shields shield(lines, rows, protection);
    Spared out;
    std::set<std::int32_t> counted;
    for (const auto& line : lines) {
        std::set<std::int32_t> spared;
        for (auto pid : line.pids)
            if (auto why = shield(pid); why != Shield::none) {
                spared.insert(pid);
                out.reasons.insert(why);
            }
        for (auto pid : spared)
            if (counted.insert(pid).second)
                ++out.leftOut;
        if (spared.empty())
            out.lines.push_back(line);
        else if (Line kept = withoutProcesses(line, spared); !kept.pids.empty())
            out.lines.push_back(std::move(kept));
    }
    return out;
}

std::size_t reachable(const std::vector<const Line*>& lines, const std::vector<ProcRow>& rows,
                      const Protection& protection) {
    Shields shield(lines, rows, protection);
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const Line* line) {
        return std::any_of(line->pids.begin(), line->pids.end(),
                           [&](std::int32_t pid) { return shield(pid) == Shield::none; });
    }));
}

std::string forceQuitTitle(std::size_t lines) {
    return lines == 1 ? "Force Quit" + ellipsis : "Force Quit " + std::to_string(lines) + " Items" + ellipsis;
}

// What is said when processes were spared for more than one reason.
constexpr std::string_view everyReason =
    "Pelmora never acts on itself, the system, other users, other sessions or what the desktop session "
    "depends on";

std::string leftAlone(const std::set<Shield>& reasons) {
    if (reasons.size() == 1)
        return "Left alone: " + leftAloneBecause(*reasons.begin());
    return "Left alone: " + std::string(everyReason);
}

ForceQuitQuestion forceQuitQuestion(const Spared& spared) {
    ForceQuitQuestion out;
    out.title = Line::forceQuitQuestion(spared.lines);
    out.message = spared.lines.size() == 1
                      ? "Unsaved work in " + spared.lines.front().title + " will be lost."
                      : std::string("Unsaved work in any of them will be lost.");
    if (spared.leftOut == 1 && spared.reasons.size() == 1)
        out.message += " 1 process is left out: " + leftAloneBecause(*spared.reasons.begin()) + ".";
    else if (spared.leftOut >= 1)
        out.message += " " + std::to_string(spared.leftOut) +
                       (spared.leftOut == 1 ? " process is" : " processes are") +
                       " left out: " + std::string(everyReason) + ".";
    return out;
}

std::vector<MenuItem> rowActions(const Line& line, bool isApp, const ProcRow* row) {
    if (isApp)
        return {{Action::quit, "Quit " + line.title},
                {Action::relaunch, "Relaunch " + line.title},
                {Action::divider, {}},
                {Action::addRule, "Add Rule for " + line.title + ellipsis}};
    std::vector<MenuItem> items;
    items.push_back({Action::terminate,
                     line.pids.size() == 1 ? std::string("Terminate")
                                           : "Terminate " + std::to_string(line.pids.size()) + " Processes"});
    if (!row)
        return items;
    items.push_back({Action::divider, {}});
    items.push_back({Action::copyCommand, "Copy Command"});
    if (row->sample.cwd)
        items.push_back({Action::showFolder, "Show Working Folder in File Manager"});
    if (commandRule(row->sample)) {
        items.push_back({Action::divider, {}});
        items.push_back({Action::addRule, "Add Rule for " + row->sample.name + ellipsis});
    }
    return items;
}

namespace {

// A line nothing may act on keeps what only reads it, and a rule only where one could ever act: command
// rules pass over system paths and this program, and an app rule over an app whose every process is left
// alone.
std::vector<MenuItem> leftAloneMenu(const Spared& spared, const ProcRow* row) {
    std::vector<MenuItem> items;
    if (row) {
        items.push_back({Action::copyCommand, "Copy Command"});
        if (row->sample.cwd)
            items.push_back({Action::showFolder, "Show Working Folder in File Manager"});
        if (!row->bundleID && commandRule(row->sample) && !spared.reasons.contains(Shield::system) &&
            !spared.reasons.contains(Shield::self))
            items.push_back({Action::addRule, "Add Rule for " + row->sample.name + ellipsis});
        items.push_back({Action::divider, {}});
    }
    items.push_back({Action::leftAlone, leftAlone(spared.reasons)});
    return items;
}

} // namespace

std::vector<MenuItem> rowMenu(const std::vector<Line>& resolved, const Spared& spared, bool isApp,
                              const ProcRow* row) {
    if (resolved.empty())
        return {};
    if (spared.lines.empty())
        return leftAloneMenu(spared, resolved.size() == 1 ? row : nullptr);
    if (resolved.size() > 1)
        return {{Action::forceQuit, forceQuitTitle(spared.lines.size())}};
    auto items = rowActions(spared.lines.front(), isApp, row);
    items.push_back({Action::divider, {}});
    items.push_back({Action::forceQuit, "Force Quit" + ellipsis});
    return items;
}

Rule appRule(const Line& line, const std::string& bundleID) {
    Rule rule;
    rule.id = Uuid::random();
    rule.name = "Restart " + line.title + " when it grows";
    rule.enabled = false;
    rule.dryRun = true;
    rule.target = RuleTarget::app(bundleID, line.title);
    rule.unusedMinutes = 60;
    auto mebibytes = static_cast<std::int64_t>(line.memory / 1'048'576);
    rule.memoryMB = std::max<std::int64_t>(mebibytes / 100 * 100, 500);
    rule.action = RuleAction::relaunch;
    return rule;
}

std::optional<Rule> commandRule(const ProcSample& sample) {
    std::string pattern = sample.ruleMatch();
    if (pattern.empty())
        return std::nullopt;
    Rule rule;
    rule.id = Uuid::random();
    rule.name = "Stop idle " + sample.name;
    rule.enabled = false;
    rule.dryRun = true;
    rule.target = RuleTarget::command({std::move(pattern)});
    rule.unusedMinutes = 120;
    rule.action = RuleAction::terminate;
    return rule;
}

SelectionTotals totals(const std::vector<const Line*>& lines, const std::vector<ProcRow>& rows) {
    // Sorted, without repeats: groups list their children's processes again.
    std::vector<std::pair<std::int32_t, Date>> processes;
    // Lines made without start times can only be matched by pid.
    std::vector<std::int32_t> byPidOnly;
    for (const Line* line : lines) {
        if (line->starts.size() != line->pids.size()) {
            byPidOnly.insert(byPidOnly.end(), line->pids.begin(), line->pids.end());
            continue;
        }
        for (std::size_t i = 0; i < line->pids.size(); ++i)
            processes.emplace_back(line->pids[i], line->starts[i]);
    }
    auto settle = [](auto& keys) {
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    };
    settle(processes);
    settle(byPidOnly);
    // A process listed twice among the rows counts once.
    std::vector<std::pair<std::pair<std::int32_t, Date>, const ProcRow*>> matched;
    for (const auto& row : rows) {
        std::pair<std::int32_t, Date> key{row.sample.pid, row.sample.startTime};
        if (std::binary_search(processes.begin(), processes.end(), key) ||
            std::binary_search(byPidOnly.begin(), byPidOnly.end(), row.sample.pid))
            matched.emplace_back(key, &row);
    }
    std::stable_sort(matched.begin(), matched.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    SelectionTotals out;
    for (std::size_t i = 0; i < matched.size(); ++i) {
        if (i > 0 && matched[i].first == matched[i - 1].first)
            continue;
        out.memory += matched[i].second->sample.footprint;
        out.cpu += matched[i].second->cpuPercent;
        ++out.processes;
    }
    return out;
}

std::string cpuPercent(double cpu, const Locale& locale) {
    return Format::decimal(cpu, locale) + " %";
}

bool showsPerformanceCores(const ProcRow* row, bool perCoreKind, int efficiencyCores) {
    return row && perCoreKind && efficiencyCores >= 1 && row->cpuPercent >= 1.0;
}

std::vector<Fact> facts(const Line& line, const ProcRow* row, Date now, bool perCoreKind, int efficiencyCores,
                        const Locale& locale) {
    auto memory = WidestFigures::bytes(locale);
    std::vector<Fact> out;
    out.push_back({"Memory", Format::bytes(line.memory, locale),
                   "Physical footprint: everything the process wrote to, including what is compressed or in "
                   "swap.",
                   Fact::Kind::plain, memory});
    if (row && row->sample.peakFootprint > row->sample.footprint)
        out.push_back({"Peak", Format::bytes(row->sample.peakFootprint, locale),
                       "The largest footprint since the process started.", Fact::Kind::plain, memory});
    // Nothing compressed is a word, as in the strip, rather than a zero quantity.
    auto compressed = memory;
    compressed.push_back("None");
    out.push_back({"Compressed", line.compressed > 0 ? Format::bytes(line.compressed, locale) : "None",
                   "The part of Memory that Linux compressed or moved to swap.", Fact::Kind::plain,
                   std::move(compressed)});
    out.push_back({"CPU", cpuPercent(line.cpu, locale), {}, Fact::Kind::plain, widestShares(locale, " %")});
    if (showsPerformanceCores(row, perCoreKind, efficiencyCores))
        out.push_back({"On performance cores",
                       Format::percent(std::min(1.0, row->perfPercent / row->cpuPercent), locale),
                       {}});
    out.push_back({"Unused for",
                   Format::duration(line.unusedSince, now, locale),
                   {},
                   Fact::Kind::plain,
                   WidestFigures::durations(locale)});
    if (line.started)
        out.push_back({"Started",
                       Format::date(*line.started, Format::DateForm::dateTime, locale),
                       {},
                       Fact::Kind::plain,
                       WidestFigures::dates(Format::DateForm::dateTime, locale)});
    if (line.children)
        out.push_back({"Processes", std::to_string(line.pids.size()), {}});
    return out;
}

std::vector<Fact> processFacts(const ProcRow& row, const std::vector<ProcRow>& rows,
                               const std::vector<int>& ports, const std::filesystem::path& home) {
    std::vector<Fact> out;
    out.push_back({"PID",
                   std::to_string(row.sample.pid),
                   {},
                   Fact::Kind::plain,
                   WidestFigures::digits(WidestFigures::pidDigits)});
    for (const auto& other : rows)
        if (other.sample.pid == row.sample.ppid) {
            out.push_back({"Parent", other.sample.name + " (" + std::to_string(other.sample.pid) + ")", {}});
            break;
        }
    if (row.claudeSession)
        out.push_back({"Claude session", *row.claudeSession, {}});
    if (row.project)
        out.push_back({"Project", text::homeForm(*row.project, home.string()), {}});
    if (row.sample.cwd)
        out.push_back({"Working folder", text::homeForm(*row.sample.cwd, home.string()), {}});
    if (!ports.empty()) {
        std::string list;
        for (int port : ports)
            list += (list.empty() ? "" : ", ") + std::to_string(port);
        out.push_back({"Listening on", list, {}});
    }
    out.push_back({"Command", row.sample.commandLine(), {}, Fact::Kind::command});
    return out;
}

PriorityButton priorityButton(const Line& line, bool isApp, const std::map<std::int32_t, Lowered>& lowered) {
    if (isApp)
        return PriorityButton::none;
    for (auto pid : line.pids)
        if (!lowered.contains(pid))
            return PriorityButton::lower;
    return PriorityButton::restore;
}

bool showsCharts(const std::vector<HistoryPoint>& history) {
    return history.size() >= 2;
}

double mebibytes(std::uint64_t bytes) {
    return static_cast<double>(bytes) / 1'048'576.0;
}

charts::Range cpuDomain(const std::vector<HistoryPoint>& history) {
    double high = 100;
    for (const auto& point : history)
        high = std::max(high, point.cpu);
    return {0, high};
}

namespace {

charts::Range dates(const std::vector<HistoryPoint>& history) {
    if (history.empty())
        return {0, 1};
    double low = history.front().date.seconds;
    double high = history.back().date.seconds;
    return {low, high > low ? high : low + 1};
}

std::vector<double> xs(const std::vector<HistoryPoint>& history) {
    std::vector<double> out;
    out.reserve(history.size());
    for (const auto& point : history)
        out.push_back(point.date.seconds);
    return out;
}

} // namespace

namespace {

// Grid lines at the ticks with their values beside the plot, and the times under it.
charts::Chart framed(const std::vector<HistoryPoint>& history, const charts::Ticks& ticks,
                     const ChartLook& look, const ChartTimes& times) {
    charts::Chart chart;
    chart.x = dates(history);
    chart.y = ticks.domain;
    chart.points = xs(history);
    chart.labelColor = look.label;
    chart.layers.push_back(charts::GridLines{ticks.values, look.grid});
    for (double value : ticks.values)
        chart.yLabels.push_back({value, QString::fromStdString(Format::number(value, times.locale))});
    for (double at : charts::timeTicks(chart.x.low, chart.x.high, times.utcOffset, times.maxTicks))
        chart.xLabels.push_back({at, QString::fromStdString(Format::date(Date{at}, Format::DateForm::time,
                                                                         times.locale, times.zone))});
    return chart;
}

} // namespace

charts::Chart memoryChart(const std::vector<HistoryPoint>& history, const ChartLook& look,
                          const ChartTimes& times) {
    std::vector<double> footprints;
    std::vector<double> compressedParts;
    double high = 0;
    for (const auto& point : history) {
        footprints.push_back(mebibytes(point.footprint));
        compressedParts.push_back(mebibytes(point.compressed));
        high = std::max({high, footprints.back(), compressedParts.back()});
    }
    charts::Chart chart = framed(history, charts::niceTicks(0, high, 4), look, times);
    chart.layers.push_back(charts::StackedAreas{chart.points, {std::move(footprints)}, {look.area}});
    charts::LineSeries compressed{chart.points, std::move(compressedParts), look.compressed};
    compressed.casing = look.ground;
    chart.layers.push_back(std::move(compressed));
    return chart;
}

charts::Chart cpuChart(const std::vector<HistoryPoint>& history, const ChartLook& look,
                       const ChartTimes& times) {
    std::vector<double> shares;
    for (const auto& point : history)
        shares.push_back(point.cpu);
    charts::Range domain = cpuDomain(history);
    charts::Ticks ticks = charts::niceTicks(domain.low, domain.high, 4);
    // The domain stays as the view asks; only ticks inside it are drawn.
    std::erase_if(ticks.values, [&](double value) { return value > domain.high; });
    ticks.domain = domain;
    charts::Chart chart = framed(history, ticks, look, times);
    chart.layers.push_back(charts::StackedAreas{chart.points, {std::move(shares)}, {look.area}});
    return chart;
}

std::string chartName(std::string_view what, const Line& line, const std::vector<HistoryPoint>& history,
                      Date now, const Locale& locale) {
    std::string span = history.empty() ? Format::duration(now, now, locale)
                                       : Format::duration(history.front().date, now, locale);
    return std::string(what) + " of " + line.title + " over the last " + span;
}

std::string memoryChartValue(const std::vector<HistoryPoint>& history, const Locale& locale) {
    if (history.empty())
        return {};
    auto highest = std::ranges::max(history, {}, &HistoryPoint::footprint);
    std::uint64_t compressed = history.back().compressed;
    return Format::bytes(history.back().footprint, locale) + " now, at most " +
           Format::bytes(highest.footprint, locale) + ", " +
           (compressed > 0 ? Format::bytes(compressed, locale) : "none") + " of it compressed";
}

std::string cpuChartValue(const std::vector<HistoryPoint>& history, const Locale& locale) {
    if (history.empty())
        return {};
    auto highest = std::ranges::max(history, {}, &HistoryPoint::cpu);
    return cpuPercent(history.back().cpu, locale) + " now, at most " + cpuPercent(highest.cpu, locale);
}

} // namespace pelmora::ProcessRows
