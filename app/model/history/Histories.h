#pragma once

#include "app/model/history/HistoryPoint.h"
#include "app/model/history/LoadPoint.h"
#include "app/model/processes/Line.h"
#include "app/model/sampling/Snapshot.h"
#include "core/history/Moment.h"

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

// The histories the model derives from each sample: short series of the processes worth watching, the
// last hour of CPU load, and the per-minute moments of the machine with its largest holders.
namespace pelmora::Histories {

inline constexpr std::size_t seriesLength = 360;

// One process's series, oldest point first, at most seriesLength points. Once full it overwrites its
// oldest point in place, so a process that runs for days allocates nothing after its first minutes:
// blocks taken while a wave of processes filled the heap would keep those pages in use long after.
class PointSeries {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = HistoryPoint;
        using difference_type = std::ptrdiff_t;
        using pointer = const HistoryPoint*;
        using reference = const HistoryPoint&;

        const_iterator() = default;
        const_iterator(const PointSeries* series, std::size_t index) : m_series(series), m_index(index) {}
        reference operator*() const { return (*m_series)[m_index]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++() {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int) {
            auto before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        const PointSeries* m_series = nullptr;
        std::size_t m_index = 0;
    };
    using iterator = const_iterator;
    using value_type = HistoryPoint;

    PointSeries() = default;
    PointSeries(std::initializer_list<HistoryPoint> points);

    std::size_t size() const { return m_points.size(); }
    // Points it has room for without allocating.
    std::size_t capacity() const { return m_points.capacity(); }
    bool empty() const { return m_points.empty(); }
    const HistoryPoint& operator[](std::size_t index) const {
        return m_points[(m_oldest + index) % m_points.size()];
    }
    const HistoryPoint& front() const { return (*this)[0]; }
    const HistoryPoint& back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Adds the newest point; a full series drops its oldest.
    void push_back(const HistoryPoint& point);
    // Keeps the memory for the points to come.
    void clear();

    bool operator==(const PointSeries& other) const;

private:
    std::vector<HistoryPoint> m_points;
    std::size_t m_oldest = 0;
};

// Pid to that process's series. Bound: the watched processes of the latest sample, seriesLength points
// each.
using Series = std::map<std::int32_t, PointSeries>;

// A process is worth watching above this footprint plus compressed bytes, or at this CPU share.
inline constexpr std::uint64_t watchedBytes = 20 * 1024 * 1024;
inline constexpr double watchedCPU = 5.0;
inline constexpr double loadSpan = 3600;
inline constexpr double momentInterval = 55;
inline constexpr double momentsSpan = 86400;
inline constexpr std::size_t largestHolders = 25;
inline constexpr double busyHolderCPU = 10.0;

// The series after this sample: a point for every process that is tracked or becomes so. A process
// once tracked stays so while it runs; a pid taken by a process started after its series began
// starts over. The previous series are taken over, not copied.
Series nextSeries(Series previous, const Snapshot& snapshot);

// The load points of the last hour before this sample, then this sample's.
std::vector<LoadPoint> nextLoad(const std::vector<LoadPoint>& previous, const Snapshot& snapshot);

// Whether a sample at that date makes a moment: the last of `moments` is a moment's interval old or
// older, or later than the sample.
bool momentDue(const std::vector<Moment>& moments, Date date);
// The moment of this sample; appLines are its lines grouped by app (Line::build).
Moment moment(const Snapshot& snapshot, const std::vector<Line>& appLines);

// Keeps the moments of the last day before `latest`, then adds `latest`; those dated after it go. In
// place: a copy of the day's moments each minute would scatter their holders over the heap.
void append(std::vector<Moment>& moments, Moment latest);

// The series of one pid, or the series of several added up point by point at equal dates, oldest first.
std::vector<HistoryPoint> merged(const Series& series, const std::vector<std::int32_t>& pids);

} // namespace pelmora::Histories
