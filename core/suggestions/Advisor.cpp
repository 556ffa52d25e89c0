/*
 * Keeps, per pid, a memory track and a CPU track, and tests them for leak-like growth and
 * sustained CPU use. Each record() builds fresh maps from the rows, so a process missing from a
 * sample is dropped. A track carries over only while the pid's start time is unchanged. Growth is
 * recomputed only when a memory point is added, and the result is cached in the track. busy()
 * walks the shared CPU dates backwards from the newest one.
 */
#include "core/suggestions/Advisor.h"

#include <algorithm>

namespace pelmora {

namespace {

constexpr std::uint64_t trackedFootprint = 64ull * 1024 * 1024;
// 144 points spaced at least 300 s apart cover at least 12 hours.
constexpr std::size_t maxPoints = 144;
// 13 dates give 12 intervals, at least an hour in all.
constexpr std::size_t maxCPUDates = 13;

constexpr double warmUp = 1800;
constexpr double leastSpan = 7200;
constexpr std::size_t levelPoints = 3;
// The rise must reach both 200 MiB and a quarter of the starting level. From 400 MiB, for example,
// at least 200 MiB is needed.
constexpr double leastRise = 200.0 * 1024 * 1024;
constexpr double leastRiseShare = 0.25;
constexpr double leastRisingShare = 0.7;
constexpr double leastSlope = 50.0 * 1024 * 1024;

constexpr double busyCores = 0.5;
constexpr std::size_t leastBusyIntervals = 3;

// Reorders the values; there must be at least one.
double median(std::vector<double>& values) {
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1)
        return *middle;
    // For an even count, the lower middle is the largest element before `middle`. For {4,1,3,2}:
    // middle is 3, below it the largest is 2, and the median is 2.5.
    return (*std::max_element(values.begin(), middle) + *middle) * 0.5;
}

// A median, so a single spike among three points does not move the level.
double levelOf(std::span<const Advisor::Point> points) {
    std::vector<double> footprints;
    for (const auto& point : points)
        footprints.push_back(static_cast<double>(point.footprint));
    return median(footprints);
}

const Advisor::CPUPoint* pointAt(std::span<const Advisor::CPUPoint> points, Date date) {
    auto it = std::lower_bound(points.begin(), points.end(), date,
                               [](const Advisor::CPUPoint& p, Date d) { return p.date < d; });
    // Null when the track has no point at exactly this date, for example a process that started
    // after it.
    return it != points.end() && it->date == date ? &*it : nullptr;
}

} // namespace

void Advisor::record(const std::vector<ProcRow>& rows, Date now) {
    // Tracks move from the old map to the new one, so points are never copied.
    std::unordered_map<std::int32_t, Track> tracks;
    tracks.reserve(m_tracks.size());
    for (const auto& row : rows) {
        const auto& sample = row.sample;
        // Extracting the entry leaves in the old map only processes missing from the rows, and
        // those are dropped at the swap.
        auto old = m_tracks.extract(sample.pid);
        bool continued = !old.empty() && old.mapped().start == sample.startTime;
        // Only a new process needs 64 MiB. One already tracked stays tracked even after it
        // shrinks.
        if (!continued && sample.footprint < trackedFootprint)
            continue;
        Track track;
        if (continued)
            track = std::move(old.mapped());
        else
            track.start = sample.startTime;
        // Points are added only once pointInterval has passed, so their dates strictly ascend.
        // Growth is recomputed only here.
        if (track.points.empty() || now - track.points.back().date >= pointInterval) {
            track.points.push_back(Point{now, sample.footprint});
            if (track.points.size() > maxPoints)
                track.points.erase(track.points.begin(),
                                   track.points.end() - static_cast<std::ptrdiff_t>(maxPoints));
            track.growth = growth(track.points, track.start);
        }
        tracks.insert_or_assign(sample.pid, std::move(track));
    }
    m_tracks = std::move(tracks);

    // New dates are taken only at least pointInterval after the last one, so m_cpuDates strictly
    // ascends. This is what the binary_search below relies on.
    if (!m_cpuDates.empty() && now - m_cpuDates.back() < pointInterval)
        return;
    m_cpuDates.push_back(now);
    if (m_cpuDates.size() > maxCPUDates)
        m_cpuDates.erase(m_cpuDates.begin(), m_cpuDates.end() - static_cast<std::ptrdiff_t>(maxCPUDates));

    std::unordered_map<std::int32_t, CPUTrack> cpuTracks;
    cpuTracks.reserve(rows.size());
    for (const auto& row : rows) {
        const auto& sample = row.sample;
        CPUTrack track;
        auto old = m_cpuTracks.extract(sample.pid);
        if (!old.empty() && old.mapped().start == sample.startTime)
            track = std::move(old.mapped());
        else
            track.start = sample.startTime;
        // Every earlier point lies at an earlier CPU date, so the new one goes last.
        std::erase_if(track.points, [&](const CPUPoint& point) {
            return !std::binary_search(m_cpuDates.begin(), m_cpuDates.end(), point.date);
        });
        // Every process in the rows gets a CPU point, whatever its memory.
        track.points.push_back(CPUPoint{now, sample.perfTimeNanos});
        cpuTracks.insert_or_assign(sample.pid, std::move(track));
    }
    m_cpuTracks = std::move(cpuTracks);
}

std::optional<Advisor::Growth> Advisor::growth(std::span<const Point> points, Date start) {
    std::vector<Point> kept;
    std::copy_if(points.begin(), points.end(), std::back_inserter(kept),
                 [&](const Point& point) { return point.date - start >= warmUp; });
    if (kept.empty())
        return std::nullopt;
    double span = kept.back().date - kept.front().date;
    if (span < leastSpan)
        return std::nullopt;

    std::span<const Point> all(kept);
    // Takes up to three points at each end. A two-hour span guarantees at least two kept points.
    // For example, 400 MiB rising to 700 MiB is a 300 MiB rise, which passes both limits.
    auto levelCount = std::min(levelPoints, kept.size());
    double starting = levelOf(all.first(levelCount));
    double rise = levelOf(all.last(levelCount)) - starting;
    if (rise < leastRise || rise < leastRiseShare * starting)
        return std::nullopt;

    // Counted first: most flat tracks fail here, before any rate is worked out.
    std::size_t pairs = kept.size() * (kept.size() - 1) / 2;
    std::size_t rising = 0;
    for (std::size_t i = 0; i < kept.size(); ++i)
        for (std::size_t j = i + 1; j < kept.size(); ++j)
            rising += kept[j].footprint > kept[i].footprint ? 1 : 0;
    // Equal footprints do not count as rising. With 144 points there are 10296 pairs, and at least
    // 7208 of them must rise.
    if (static_cast<double>(rising) < leastRisingShare * static_cast<double>(pairs))
        return std::nullopt;

    std::vector<double> rates;
    rates.reserve(pairs);
    for (std::size_t i = 0; i < kept.size(); ++i)
        for (std::size_t j = i + 1; j < kept.size(); ++j)
            rates.push_back(
                (static_cast<double>(kept[j].footprint) - static_cast<double>(kept[i].footprint)) /
                ((kept[j].date - kept[i].date) / 3600));
    // The median of pairwise rates is the Theil–Sen slope, which a few outliers cannot drag. It
    // must reach 50 MiB an hour.
    double slope = median(rates);
    if (slope < leastSlope)
        return std::nullopt;
    return Growth{slope, static_cast<std::uint64_t>(rise), span};
}

std::optional<Advisor::Busy> Advisor::busy(std::span<const std::span<const CPUPoint>> tracks,
                                           std::span<const Date> dates) {
    double busyNanos = 0;
    double length = 0;
    std::size_t intervals = 0;
    // Walks intervals from newest to oldest, so the streak must include the newest one. With fewer
    // than two dates the loop does not run.
    for (std::size_t k = dates.size(); k >= 2; --k) {
        Date a = dates[k - 2];
        Date b = dates[k - 1];
        double nanos = 0;
        for (auto points : tracks) {
            const auto* from = pointAt(points, a);
            const auto* to = pointAt(points, b);
            // A counter that went back belongs to nothing that can be measured.
            if (from && to && to->nanos >= from->nanos)
                nanos += static_cast<double>(to->nanos - from->nanos);
        }
        // The share of one core is the nanoseconds used over the interval's nanoseconds. For
        // example, 120e9 ns in 300 s is 0.4, which ends the streak.
        if (nanos / ((b - a) * 1e9) < busyCores)
            break;
        busyNanos += nanos;
        length += b - a;
        ++intervals;
    }
    if (intervals < leastBusyIntervals)
        return std::nullopt;
    // For example, three 300 s intervals at 450e9 ns each give 1350e9 / 900e9 × 100 = 150 percent.
    return Busy{busyNanos / (length * 1e9) * 100, length};
}

} // namespace pelmora
