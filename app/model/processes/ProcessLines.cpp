#include "app/model/processes/ProcessLines.h"

#include <utility>

namespace pelmora {

ProcessLines::ProcessLines(std::shared_ptr<AppResolver> apps, std::filesystem::path home,
                           std::shared_ptr<Clock> clock, CoreLayout layout, QObject* parent)
    : QObject(parent), m_apps(apps), m_home(std::move(home)), m_clock(std::move(clock)),
      m_lineContext(std::move(apps), m_home), m_layout(layout), m_snapshot(Snapshot::empty(m_clock->now())) {}

// Views are told of every new sample: a snapshot has no equality.
void ProcessLines::setSnapshot(Snapshot snapshot) {
    m_snapshot = std::move(snapshot);
    m_lines.clear();
    emit snapshotChanged();
}

std::shared_ptr<const std::vector<Line>> ProcessLines::lines(Grouping grouping,
                                                             const std::vector<LineComparator>& order) const {
    std::shared_ptr<const std::vector<Line>> asBuilt;
    for (const auto& made : m_lines) {
        if (made.grouping == grouping && made.order == order)
            return made.lines;
        if (made.grouping == grouping && made.order.empty())
            asBuilt = made.lines;
    }
    // A sorted order starts from the lines as built when another view made them already; otherwise
    // building again costs less than a copy kept for a view that may never ask.
    auto lines = std::make_shared<const std::vector<Line>>(Line::sorted(
        asBuilt ? *asBuilt
                : Line::build(m_snapshot.rows, grouping, m_snapshot.memory.compressionRatio, m_lineContext),
        order, m_lineContext));
    m_lines.push_back({grouping, order, lines});
    return lines;
}

// Each sample adds a point, so comparing the series with the last ones would only cost.
void ProcessLines::setHistory(Histories::Series history) {
    m_history = std::move(history);
    emit historyChanged();
}

void ProcessLines::record(const Snapshot& snapshot) {
    setLoadHistory(Histories::nextLoad(m_loadHistory, snapshot));
    setHistory(Histories::nextSeries(std::move(m_history), snapshot));
}

std::vector<HistoryPoint> ProcessLines::history(const std::vector<std::int32_t>& pids) const {
    return Histories::merged(m_history, pids);
}

void ProcessLines::setLoadHistory(std::vector<LoadPoint> points) {
    if (replace(m_loadHistory, std::move(points)))
        emit loadHistoryChanged();
}

void ProcessLines::setSelectedLines(std::set<std::string> lines) {
    if (replace(m_selectedLines, std::move(lines)))
        emit selectedLinesChanged();
}

World ProcessLines::world() const {
    World world;
    world.rows = m_snapshot.rows;
    world.claudeWorkers = m_snapshot.claude;
    world.protection = m_snapshot.protection;
    if (m_aboutTheWorld)
        m_aboutTheWorld(world);
    return world;
}

} // namespace pelmora
