#pragma once

#include "app/model/Changed.h"
#include "app/model/history/Histories.h"
#include "app/model/platform/Clock.h"
#include "app/model/processes/Line.h"
#include "app/model/processes/LineContext.h"
#include "app/model/sampling/Snapshot.h"
#include "core/rules/World.h"
#include "core/system/CPULoad.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pelmora {

class AppResolver;

// The processes as the latest sample has them, and what the views make of them: the lines of each
// grouping, the short series of the processes worth watching, the CPU load per kind of core and the
// lines the user selected. The tick sets it; views are told of every new sample.
class ProcessLines : public QObject {
    Q_OBJECT

public:
    ProcessLines(std::shared_ptr<AppResolver> apps, std::filesystem::path home, std::shared_ptr<Clock> clock,
                 CoreLayout layout, QObject* parent = nullptr);

    // The latest sample; until the first tick, the empty snapshot of start-up.
    const Snapshot& snapshot() const { return m_snapshot; }
    void setSnapshot(Snapshot snapshot);
    // The lines of the latest sample in that grouping (Line::build with its compression ratio), then in
    // that order when one is given (Line::sorted): each made once per sample and shared by every view
    // that asks.
    std::shared_ptr<const std::vector<Line>> lines(Grouping grouping,
                                                   const std::vector<LineComparator>& order = {}) const;
    // What the lines are named and ordered by: the app resolver and the home folder.
    const LineContext& lineContext() const { return m_lineContext; }
    LineContext& lineContext() { return m_lineContext; }
    const CoreLayout& coreLayout() const { return m_layout; }

    // Short memory and CPU series of the processes worth watching.
    const Histories::Series& history() const { return m_history; }
    void setHistory(Histories::Series history);
    // Adds the sample's points to the series and to the load.
    void record(const Snapshot& snapshot);
    // The series of one process, or the series of several added up at each date.
    std::vector<HistoryPoint> history(const std::vector<std::int32_t>& pids) const;
    // The last hour of CPU load per kind of core.
    const std::vector<LoadPoint>& loadHistory() const { return m_loadHistory; }
    void setLoadHistory(std::vector<LoadPoint> points);

    // Ids of the selected lines of the process table.
    const std::set<std::string>& selectedLines() const { return m_selectedLines; }
    void setSelectedLines(std::set<std::string> lines);

    // What the rule engine and the advisor look at, taken afresh from the latest sample.
    World world() const;
    // Adds to world() what the sample does not hold: the app in front and whether memory is tight.
    void setAboutTheWorld(std::function<void(World&)> about) { m_aboutTheWorld = std::move(about); }

    // The injected clock, on which the views measure their own waits, and its wall time: what "now" is
    // for the views that do not measure to the latest sample.
    const std::shared_ptr<Clock>& clock() const { return m_clock; }
    Date now() const { return m_clock->now(); }
    const std::filesystem::path& home() const { return m_home; }
    // What the apps of the lines are, for the views that show their icons.
    const std::shared_ptr<AppResolver>& apps() const { return m_apps; }

signals:
    void snapshotChanged();
    void historyChanged();
    void loadHistoryChanged();
    void selectedLinesChanged();

private:
    std::shared_ptr<AppResolver> m_apps;
    std::filesystem::path m_home;
    std::shared_ptr<Clock> m_clock;
    LineContext m_lineContext;
    CoreLayout m_layout;
    Snapshot m_snapshot;
    struct MadeLines {
        Grouping grouping;
        std::vector<LineComparator> order;
        std::shared_ptr<const std::vector<Line>> lines;
    };
    // What lines() made of m_snapshot.
    mutable std::vector<MadeLines> m_lines;
    // Bound of the two: see Histories (the watched processes of the latest sample, 360 points each; an
    // hour of samples, 1,801 at the shortest period).
    Histories::Series m_history;
    std::vector<LoadPoint> m_loadHistory;
    std::set<std::string> m_selectedLines;
    std::function<void(World&)> m_aboutTheWorld;
};

} // namespace pelmora
