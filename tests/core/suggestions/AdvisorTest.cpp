/*
 * Exercises Advisor, which takes snapshots of process rows at given dates and keeps per-pid memory
 * tracks and CPU counter tracks, along with its static growth and busy analyses. Helpers build
 * ProcRow values and point series relative to one fixed start date, so every date in a test is
 * start plus seconds. The record tests feed successive snapshots into one Advisor and check the
 * tracking threshold, five-minute sampling, history limits and when growth is recomputed. The
 * growth and busy tests call the static functions directly on hand-built series, with cases on
 * either side of each threshold.
 */
#include "core/suggestions/Advisor.h"
#include "support/Units.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using testing::MiB;
// Reference date that the test dates add seconds to; every process started at it unless a test
// passes another start time.
const Date start{700'000'000};

// The sample name comes from the pid (10 gives "p10"), and startTime is what tells a reused pid
// from the same process.
ProcRow process(std::int32_t pid, std::uint64_t footprint, Date startTime = start) {
    ProcRow row;
    row.sample.pid = pid;
    row.sample.name = "p" + std::to_string(pid);
    row.sample.startTime = startTime;
    row.sample.footprint = footprint;
    return row;
}

// Keeps only the dates, for checking when points were taken regardless of their footprints.
std::vector<Date> datesOf(const std::vector<Advisor::Point>& points) {
    std::vector<Date> dates;
    for (const auto& point : points)
        dates.push_back(point.date);
    return dates;
}

TEST(AdvisorRecord, TracksProcessesFromSixtyFourMebibytesAndKeepsThemWhileTheyLive) {
    Advisor advisor;
    Date t = start + 60;
    // Pid 10 is one byte under 64 MiB and is left out, while 11 at exactly 64 MiB and 12 above it
    // are tracked, so the threshold is inclusive.
    advisor.record({process(10, 64 * MiB - 1), process(11, 64 * MiB), process(12, 80 * MiB)}, t);
    ASSERT_EQ(advisor.tracks().size(), 2u);
    EXPECT_FALSE(advisor.tracks().contains(10));

    // Shrinking below the limit keeps the track; leaving the rows ends it.
    advisor.record({process(10, 64 * MiB - 1), process(11, MiB)}, t + 300);
    // Pid 12 is absent from this snapshot, so its track is dropped, and 10 is still untracked;
    // that leaves only 11, which has both its points, the second at 1 MiB.
    ASSERT_EQ(advisor.tracks().size(), 1u);
    EXPECT_EQ(advisor.tracks().at(11).points, (std::vector<Advisor::Point>{{t, 64 * MiB}, {t + 300, MiB}}));

    // A reused pid is another process: its track starts empty.
    advisor.record({process(11, 70 * MiB, start + 500)}, t + 600);
    // Same pid with a different start time: the old two points are discarded, and the track's
    // start becomes the new process's startTime.
    EXPECT_EQ(advisor.tracks().at(11).start, start + 500);
    EXPECT_EQ(datesOf(advisor.tracks().at(11).points), (std::vector<Date>{t + 600}));

    // A reused pid under the limit is not tracked at all.
    advisor.record({process(11, MiB, start + 700)}, t + 900);
    // The untracked reuse also removes the earlier track for pid 11 rather than keeping it.
    EXPECT_TRUE(advisor.tracks().empty());
}

TEST(AdvisorRecord, TakesPointsAndCPUSamplesAtMostEveryFiveMinutes) {
    struct Case {
        double gap;
        std::size_t points;
    };
    // Gaps of 299 and 300 seconds bracket the five-minute rule: 299 s yields one point and one CPU
    // date, and 300 s yields a second of each.
    for (auto c : {Case{299, 1}, Case{300, 2}}) {
        Advisor advisor;
        advisor.record({process(1, 100 * MiB)}, start);
        // Pid 2 at 1 MiB never gets a memory track, yet it can get a CPU track, so CPU tracking
        // does not use the memory threshold.
        advisor.record({process(1, 200 * MiB), process(2, MiB)}, start + c.gap);
        EXPECT_EQ(advisor.tracks().at(1).points.size(), c.points) << c.gap;
        EXPECT_EQ(advisor.cpuDates().size(), c.points) << c.gap;
        // Between CPU samples a new process gets no CPU track.
        EXPECT_EQ(advisor.cpuTracks().contains(2), c.points == 2) << c.gap;
    }
}

TEST(AdvisorRecord, KeepsTheLast144PointsAnd13CPUDates) {
    Advisor advisor;
    auto row = process(1, 100 * MiB);
    auto small = process(2, MiB);
    // 145 records 300 s apart: the one at i = 0 falls out of the 144-point window, leaving dates
    // start+300 through start+300*144.
    for (int i = 0; i < 145; ++i) {
        // The CPU counter equals the loop index, so each CPU point's nanos shows which record it
        // came from.
        row.sample.perfTimeNanos = static_cast<std::uint64_t>(i);
        // The small process is missing from one sample: its CPU track starts again.
        if (i == 140)
            advisor.record({row}, start + 300.0 * i);
        else
            advisor.record({row, small}, start + 300.0 * i);
    }
    const auto& points = advisor.tracks().at(1).points;
    ASSERT_EQ(points.size(), 144u);
    EXPECT_EQ(points.front().date, start + 300);
    EXPECT_EQ(points.back().date, start + 300.0 * 144);

    // Only 13 CPU dates survive, i = 132 to 144, and pid 1's CPU points match them one for one,
    // with nanos 132 through 144.
    ASSERT_EQ(advisor.cpuDates().size(), 13u);
    EXPECT_EQ(advisor.cpuDates().front(), start + 300.0 * 132);
    const auto& cpu = advisor.cpuTracks().at(1).points;
    ASSERT_EQ(cpu.size(), 13u);
    for (std::size_t i = 0; i < cpu.size(); ++i) {
        EXPECT_EQ(cpu[i].date, advisor.cpuDates()[i]);
        EXPECT_EQ(cpu[i].nanos, 132 + i);
    }
    // Pid 2 was missing at i = 140, so its CPU track restarts at 141 and holds 141 through 144:
    // four points.
    EXPECT_EQ(advisor.cpuTracks().at(2).points.size(), 4u);
}

TEST(AdvisorRecord, WorksOutGrowthWhenAPointIsAdded) {
    Advisor advisor;
    auto row = process(1, 300 * MiB);
    Date last = start + 1800;
    // 49 points climbing 5 MiB every 300 s, starting half an hour after the process start, which
    // is enough history for growth to be found.
    for (int i = 0; i < 49; ++i) {
        last = start + 1800 + 300.0 * i;
        row.sample.footprint = 300 * MiB + static_cast<std::uint64_t>(i) * 5 * MiB;
        advisor.record({row}, last);
    }
    auto track = advisor.tracks().at(1);
    ASSERT_TRUE(track.growth);
    // The cached growth equals what the static function returns for the stored points and start,
    // so record derives it from the track alone.
    EXPECT_EQ(track.growth, Advisor::growth(track.points, track.start));

    // Back to where it started: once two such points are in, the growth is gone.
    row.sample.footprint = 300 * MiB;
    // Only 299 s after the last point, so no point is added and the cached growth stays as it was.
    advisor.record({row}, last + 299);
    EXPECT_EQ(advisor.tracks().at(1).growth, track.growth);
    advisor.record({row}, last + 300);
    advisor.record({row}, last + 600);
    EXPECT_FALSE(advisor.tracks().at(1).growth);
}

// Points every `spacing` seconds from `offset` seconds after the start.
std::vector<Advisor::Point> ramp(std::uint64_t base, std::uint64_t step, int count, double spacing = 300,
                                 double offset = 1800) {
    // For example, ramp(300 MiB, 10 MiB, 25) runs from 1800 s to 9000 s, exactly two hours after
    // the first half hour.
    std::vector<Advisor::Point> points;
    for (int i = 0; i < count; ++i)
        points.push_back({start + offset + spacing * i, base + step * static_cast<std::uint64_t>(i)});
    return points;
}

// Three points at base, three at base + rise, and a steady climb between them over two hours.
std::vector<Advisor::Point> plateaus(std::uint64_t base, std::uint64_t rise) {
    // Indexes 0 to 2 stay at base, 22 to 24 hold the full rise, and 3 to 21 climb by
    // rise*(i-2)/21, so i = 3 gives rise/21 and i = 21 gives 19/21 of it.
    auto points = ramp(base, 0, 25);
    for (std::size_t i = 3; i < points.size(); ++i)
        points[i].footprint = i + 3 >= points.size() ? base + rise : base + rise * (i - 2) / 21;
    return points;
}

// Pairs offsets in seconds after start with footprints in MiB; both vectors must have the same
// length.
std::vector<Advisor::Point> at(std::vector<double> offsets, std::vector<std::uint64_t> mebibytes) {
    std::vector<Advisor::Point> points;
    for (std::size_t i = 0; i < offsets.size(); ++i)
        points.push_back({start + offsets[i], mebibytes[i] * MiB});
    return points;
}

TEST(AdvisorGrowth, PassesOnlyALongSteadyLargeRise) {
    // Moving the final point one second earlier makes the span 7199 s instead of 24 * 300 = 7200.
    auto lateEnd = ramp(300 * MiB, 10 * MiB, 25);
    lateEnd.back().date = lateEnd.back().date - 1;
    struct Case {
        const char* name;
        std::vector<Advisor::Point> points;
        bool grows;
    };
    // Each pair of cases sits on either side of one threshold: all points after the 1800 s
    // warm-up, a span of 7200 s, a rise of at least 200 MiB and at least a quarter of the first
    // footprint, 70 % of pairs rising, and 50 MiB an hour.
    const Case cases[] = {
        {"no points", {}, false},
        {"all in the first half hour", ramp(300 * MiB, 100 * MiB, 7, 299, 0), false},
        {"two hours after the warm-up", ramp(300 * MiB, 10 * MiB, 25), true},
        {"a second of it in the warm-up", ramp(300 * MiB, 10 * MiB, 25, 300, 1799), false},
        {"a second short of two hours", lateEnd, false},
        {"rise of 200 MiB", plateaus(300 * MiB, 200 * MiB), true},
        {"a byte less", plateaus(300 * MiB, 200 * MiB - 1), false},
        {"rise of a quarter of the start", plateaus(800 * MiB, 200 * MiB), true},
        {"rise under a quarter of the start", plateaus(800 * MiB + 4, 200 * MiB), false},
        // 7 of 10 pairs rise, then 6 of 10; the median rate is 200 MiB an hour in both.
        {"70 % rising pairs", at({1800, 3600, 5400, 7200, 9000}, {200, 600, 400, 800, 600}), true},
        {"60 % rising pairs", at({1800, 3600, 5400, 7200, 9000}, {200, 600, 200, 800, 600}), false},
        // Steps of an eighth of an hour keep the rates exact.
        {"50 MiB an hour", ramp(300 * MiB, 50 * MiB / 8, 40, 450), true},
        {"49 MiB an hour", ramp(300 * MiB, 49 * MiB / 8, 40, 450), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Advisor::growth(c.points, start).has_value(), c.grows) << c.name;
}

TEST(AdvisorGrowth, ReportsTheMedianRateTheRiseAndTheSpan) {
    // 60 MiB an hour from 300 MiB for four hours.
    auto growth = Advisor::growth(ramp(300 * MiB, 5 * MiB, 49), start);
    ASSERT_TRUE(growth);
    // On a straight ramp every pair has the same rate, 5 MiB per 300 s or 60 MiB an hour, and the
    // span is 48 intervals of 300 s. The rise of 230 MiB fits the median of the last three
    // footprints (535) minus that of the first three (305).
    EXPECT_NEAR(growth->slope, 60.0 * MiB, 1);
    EXPECT_EQ(growth->rise, 230 * MiB);
    EXPECT_EQ(growth->span, 14400);

    growth = Advisor::growth(at({1800, 3600, 5400, 7200, 9000}, {200, 600, 400, 800, 600}), start);
    ASSERT_TRUE(growth);
    // The pair rates vary here, and the median of them is 200 MiB an hour; the span is 9000 - 1800
    // s.
    EXPECT_EQ(growth->slope, 200.0 * MiB);
    EXPECT_EQ(growth->rise, 200 * MiB);
    EXPECT_EQ(growth->span, 7200);
}

constexpr std::uint64_t halfCore = 150'000'000'000; // nanoseconds in 300 s

// Cumulative counters at the dates from the increments of each interval; a negative step is a counter
// going back. The date at index `missing` gets no point.
std::vector<Advisor::CPUPoint> counters(const std::vector<Date>& dates, std::vector<std::int64_t> steps,
                                        int missing = -1) {
    std::vector<Advisor::CPUPoint> points;
    // The starting total is large enough that the negative step used below never takes it under
    // zero before the cast to unsigned.
    std::int64_t total = 1'000'000'000'000;
    for (std::size_t i = 0; i < dates.size(); ++i) {
        if (i > 0)
            total += steps[i - 1];
        if (static_cast<int>(i) != missing)
            points.push_back({dates[i], static_cast<std::uint64_t>(total)});
    }
    return points;
}

TEST(AdvisorBusy, CountsTheUnbrokenStreakOfBusyIntervalsUpToTheNewest) {
    std::vector<Date> dates;
    for (int i = 0; i < 6; ++i)
        dates.push_back(start + 300.0 * i);
    // half is 50 % of one core over a 300 s interval, and full is 100 %.
    const std::int64_t half = halfCore;
    const std::int64_t full = 2 * halfCore;
    struct Case {
        const char* name;
        std::vector<std::vector<Advisor::CPUPoint>> tracks;
        std::size_t dateCount;
        std::optional<Advisor::Busy> busy;
    };
    // The result pairs the average percent with the seconds of the newest busy streak, where busy
    // means at least half a core: {0, full, full, half, half} averages (100+100+50+50)/4 = 75 over
    // 1200 s. Three dates give only two intervals, and the cases show three busy ones are enough.
    // A counter going back or a missing point leaves that interval with only the other track's
    // quarter core.
    const Case cases[] = {
        {"three dates only", {counters(dates, {full, full, full, full, full})}, 3, std::nullopt},
        {"half a core in three intervals", {counters(dates, {0, 0, half, half, half})}, 6, {{50, 900}}},
        {"a nanosecond short in the newest",
         {counters(dates, {full, full, full, full, half - 1})},
         6,
         std::nullopt},
        {"four busy, the fifth newest idle", {counters(dates, {0, full, full, half, half})}, 6, {{75, 1200}}},
        {"two tracks of a quarter core together",
         {counters(dates, {0, 0, half / 2, half / 2, half / 2}),
          counters(dates, {0, 0, half / 2, half / 2, half / 2})},
         6,
         {{50, 900}}},
        {"a counter going back adds nothing",
         {counters(dates, {0, 0, half, -full, half}), counters(dates, {0, 0, half, half / 2, half})},
         6,
         std::nullopt},
        {"a missing point adds nothing",
         {counters(dates, {0, 0, half, half, half}, 3), counters(dates, {0, 0, 0, half / 2, 0})},
         6,
         std::nullopt},
    };
    for (const auto& c : cases) {
        // The spans view vectors that outlive the call, and first(dateCount) passes only the
        // oldest dates, so tracks may hold points beyond the last date given.
        std::vector<std::span<const Advisor::CPUPoint>> tracks(c.tracks.begin(), c.tracks.end());
        EXPECT_EQ(Advisor::busy(tracks, std::span(dates).first(c.dateCount)), c.busy) << c.name;
    }
}

} // namespace
} // namespace pelmora
