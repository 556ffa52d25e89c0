/*
 * Derives the histories from each snapshot: ring buffers of points for each process, an hour of
 * load points, and the machine's per-minute moments. Each function takes the previous history and
 * a snapshot, so the caller feeds them in sample order. nextSeries moves existing map nodes
 * across, so each process's buffer is reused rather than allocated again.
 */
#include "app/model/history/Histories.h"

#include "app/model/processes/Line.h"

#include <algorithm>

namespace pelmora::Histories {

PointSeries::PointSeries(std::initializer_list<HistoryPoint> points) {
    for (const auto& point : points)
        push_back(point);
}

void PointSeries::push_back(const HistoryPoint& point) {
    if (m_points.size() < seriesLength) {
        // Grows by doubling as a vector would, but never beyond a full series.
        if (m_points.size() == m_points.capacity())
            m_points.reserve(std::min(std::max<std::size_t>(16, 2 * m_points.capacity()), seriesLength));
        m_points.push_back(point);
        return;
    }
    // When full, the oldest slot takes the new point and m_oldest moves on, wrapping. For example,
    // with 360 points and m_oldest 359, the write lands at 359 and m_oldest becomes 0.
    m_points[m_oldest] = point;
    m_oldest = (m_oldest + 1) % m_points.size();
}

void PointSeries::clear() {
    m_points.clear();
    m_oldest = 0;
}

bool PointSeries::operator==(const PointSeries& other) const {
    // Compares oldest first through operator[], so equal points stored at different rotations
    // compare equal.
    return std::equal(begin(), end(), other.begin(), other.end());
}

Series nextSeries(Series previous, const Snapshot& snapshot) {
    Series next;
    for (const auto& row : snapshot.rows) {
        const auto& sample = row.sample;
        HistoryPoint point{snapshot.date, sample.footprint, sample.compressed, row.cpuPercent};
        auto before = previous.find(sample.pid);
        if (before == previous.end()) {
            // A new pid is tracked only when it crosses a threshold. For example, a 15 MiB
            // footprint plus 6 MiB compressed is 21 MiB, which exceeds 20 MiB.
            if (sample.footprint + sample.compressed > watchedBytes || row.cpuPercent >= watchedCPU)
                next[sample.pid].push_back(point);
            continue;
        }
        // The node moves over whole, with the memory of its points.
        auto node = previous.extract(before);
        auto& series = node.mapped();
        // A first point older than the process's start belongs to an earlier process with the same
        // pid, so its series starts over.
        if (!series.empty() && series.front().date < sample.startTime)
            series.clear();
        series.push_back(point);
        next.insert(std::move(node));
    }
    // Pids missing from the snapshot stay behind in `previous` and go with it.
    return next;
}

std::vector<LoadPoint> nextLoad(const std::vector<LoadPoint>& previous, const Snapshot& snapshot) {
    std::vector<LoadPoint> next;
    for (const auto& point : previous)
        if (snapshot.date - point.date <= loadSpan)
            next.push_back(point);
    next.push_back(LoadPoint{snapshot.date, snapshot.cpu.performance, snapshot.cpu.efficiency});
    return next;
}

bool momentDue(const std::vector<Moment>& moments, Date date) {
    // A moment dated after this sample (the clock was once set ahead) holds nothing back.
    Date last = moments.empty() || date < moments.back().date ? Date::distantPast() : moments.back().date;
    // For example, with the last moment at 100 s, a sample at 154 s is 54 < 55 and not due, while
    // one at 155 s is due.
    return !(date - last < momentInterval);
}

Moment moment(const Snapshot& snapshot, const std::vector<Line>& appLines) {
    auto lines = Line::largestFirst(appLines);

    const auto& memory = snapshot.memory;
    const auto& load = snapshot.cpu;
    Moment out;
    out.date = snapshot.date;
    out.total = memory.total;
    out.used = memory.used();
    out.compressed = memory.compressed;
    out.swapUsed = memory.swapUsed;
    out.pressure = rawValue(memory.pressure);
    out.cpu = load.user + load.system;
    out.cores = load.cores;
    out.performance = load.performance;
    out.efficiency = load.efficiency;
    out.swapIns = memory.swapIns;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = *lines[i];
        // The first largestHolders lines are kept whatever their CPU; after them, only lines at
        // busyHolderCPU or above.
        if (i >= largestHolders && line.cpu < busyHolderCPU)
            continue;
        Holder holder;
        holder.key = line.id;
        holder.title = line.title;
        holder.bundlePath = line.bundlePath;
        holder.memory = line.memory;
        holder.compressed = line.compressed;
        holder.cpu = line.cpu;
        holder.started = line.started;
        holder.swapIns = line.swapIns;
        out.holders.push_back(std::move(holder));
    }
    return out;
}

void append(std::vector<Moment>& moments, Moment latest) {
    std::erase_if(moments, [&](const Moment& moment) {
        // Also drops moments dated after `latest`, so a clock set back leaves none ahead of it.
        return latest.date - moment.date > momentsSpan || latest.date < moment.date;
    });
    moments.push_back(std::move(latest));
}

std::vector<HistoryPoint> merged(const Series& series, const std::vector<std::int32_t>& pids) {
    // A single pid returns its points as stored, with nothing summed.
    if (pids.size() == 1) {
        auto found = series.find(pids.front());
        return found == series.end() ? std::vector<HistoryPoint>{}
                                     : std::vector<HistoryPoint>(found->second.begin(), found->second.end());
    }
    std::map<Date, HistoryPoint> byDate;
    for (auto pid : pids) {
        auto found = series.find(pid);
        if (found == series.end())
            continue;
        for (const auto& point : found->second) {
            // Points of different pids at the same date add into one entry, and the map orders the
            // result oldest first.
            auto& sum = byDate.try_emplace(point.date, HistoryPoint{point.date, 0, 0, 0}).first->second;
            sum.footprint += point.footprint;
            sum.compressed += point.compressed;
            sum.cpu += point.cpu;
        }
    }
    std::vector<HistoryPoint> out;
    out.reserve(byDate.size());
    for (auto& [date, point] : byDate)
        out.push_back(point);
    return out;
}

} // namespace pelmora::Histories
