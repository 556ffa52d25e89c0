#pragma once

#include "app/model/HistoryPoint.h"
#include "app/model/Line.h"
#include "app/model/LoadPoint.h"
#include "app/model/Snapshot.h"
#include "core/history/Moment.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

// The histories the model derives from each sample: short series of the processes worth watching, the
// last hour of CPU load, and the per-minute moments of the machine with its largest holders.
namespace pelmora::Histories {

// Pid to that process's series, oldest point first. A deque, so that a full series drops its oldest
// point without moving the rest. Bound: the watched processes of the latest sample, seriesLength points
// each.
using Series = std::map<std::int32_t, std::deque<HistoryPoint>>;

inline constexpr std::size_t seriesLength = 360;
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

// The moments of the last day before `latest`, then `latest`; those dated after it are left out.
std::vector<Moment> appended(const std::vector<Moment>& moments, Moment latest);

// The series of one pid, or the series of several added up point by point at equal dates, oldest first.
std::vector<HistoryPoint> merged(const Series& series, const std::vector<std::int32_t>& pids);

} // namespace pelmora::Histories
