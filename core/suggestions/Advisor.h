#pragma once

#include "core/model/ProcRow.h"
#include "core/rules/World.h"
#include "core/suggestions/Suggestion.h"
#include "core/system/SystemMemory.h"
#include "core/text/Locale.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelmora {

// Watches processes over time and tells what could be stopped. Its owner feeds it every sample with
// record() and then asks for suggestions(); nothing here reads the machine or the clock.
class Advisor {
public:
    // The least spacing in seconds of memory points and of CPU samples.
    static constexpr double pointInterval = 300;

    struct Point {
        Date date;
        std::uint64_t footprint = 0;
        bool operator==(const Point&) const = default;
    };

    // A leak-like rise: the median pairwise rate in bytes an hour, the rise in bytes and the span in
    // seconds that was looked at.
    struct Growth {
        double slope = 0;
        std::uint64_t rise = 0;
        double span = 0;
        bool operator==(const Growth&) const = default;
    };

    // The memory of one process incarnation, oldest point first.
    struct Track {
        Date start;
        std::vector<Point> points;
        // growth() of the points, worked out by record() whenever the points change: the test compares
        // thousands of pairs, far too many for every tick.
        std::optional<Growth> growth;
    };

    // Cumulative nanoseconds on performance cores at one CPU sample date.
    struct CPUPoint {
        Date date;
        std::uint64_t nanos = 0;
        bool operator==(const CPUPoint&) const = default;
    };

    // Points ascending by date, only at dates still among cpuDates().
    struct CPUTrack {
        Date start;
        std::vector<CPUPoint> points;
    };

    // An unbroken streak of busy intervals up to the newest: the average share in percent of one core
    // and the streak's length in seconds.
    struct Busy {
        double percent = 0;
        double span = 0;
        bool operator==(const Busy&) const = default;
    };

    // Pid to listening TCP ports; pid to a simulator device's display name.
    using PortsLookup = std::function<std::vector<int>(std::int32_t)>;
    using SimulatorNameLookup = std::function<std::optional<std::string>(const std::string&)>;

    // Whether the machine has efficiency cores; it only changes how CPU findings are worded.
    bool hybrid = true;
    // The display name of an app by the path of its entry, for titles and proposed rules; without it,
    // the entry's file name.
    std::function<std::string(const std::string& bundlePath)> appName;

    // Takes in one sample: a memory point per process of 64 MiB or more (or already tracked) at most
    // every pointInterval, and a CPU sample of every process at most every pointInterval.
    void record(const std::vector<ProcRow>& rows, Date now);

    // What the user could stop now, largest memory first, each process in at most one suggestion.
    // `ports` is asked at most once per pid, and only for processes that pass every cheaper test;
    // `simulatorName` only for a simulator that is suggested.
    std::vector<Suggestion> suggestions(const World& world, const SystemMemory& memory, Date now,
                                        const PortsLookup& ports, const Locale& locale,
                                        const std::set<std::int32_t>& launchd,
                                        const SimulatorNameLookup& simulatorName) const;

    // Memory that keeps rising after the process's first half hour, over two hours at least.
    static std::optional<Growth> growth(std::span<const Point> points, Date start);
    // Whether the tracks together kept half a core busy over at least the three newest intervals
    // between `dates`.
    static std::optional<Busy> busy(std::span<const std::span<const CPUPoint>> tracks,
                                    std::span<const Date> dates);

    const std::unordered_map<std::int32_t, Track>& tracks() const { return m_tracks; }
    const std::unordered_map<std::int32_t, CPUTrack>& cpuTracks() const { return m_cpuTracks; }
    const std::vector<Date>& cpuDates() const { return m_cpuDates; }

private:
    // Bound: the processes of the last sample, at most 144 points each.
    std::unordered_map<std::int32_t, Track> m_tracks;
    // Bound: the processes of the last CPU sample, a point at each of at most 13 CPU dates.
    std::unordered_map<std::int32_t, CPUTrack> m_cpuTracks;
    std::vector<Date> m_cpuDates;
};

} // namespace pelmora
