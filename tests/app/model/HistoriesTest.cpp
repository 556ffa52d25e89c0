/*
 * Checks Histories, which turns each Snapshot into per-process point series, an hour of CPU load
 * points, and day-long Moments of the machine with its largest holders. nextSeries and nextLoad
 * take the previous state and return the next, so the tests thread their results through
 * successive ticks. The row and snapshotAt helpers build synthetic process rows and snapshots at a
 * given date.
 */
#include "app/model/history/Histories.h"
#include "support/Units.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmora {
namespace {

using testing::MiB;

// The name follows from the pid, so a holder's title is proc followed by its pid, and the start
// time defaults to 0.
ProcRow row(std::int32_t pid, std::uint64_t footprint, std::uint64_t compressed, double cpu,
            double started = 0) {
    ProcRow r;
    r.sample.pid = pid;
    r.sample.name = "proc" + std::to_string(pid);
    r.sample.path = "/home/me/bin/" + r.sample.name;
    r.sample.footprint = footprint;
    r.sample.compressed = compressed;
    r.sample.startTime = Date{started};
    r.cpuPercent = cpu;
    return r;
}

Snapshot snapshotAt(double date, std::vector<ProcRow> rows = {}) {
    Snapshot s = Snapshot::empty(Date{date});
    s.rows = std::move(rows);
    return s;
}

TEST(Histories, WhichProcessesGetASeries) {
    struct Case {
        const char* name;
        std::uint64_t footprint;
        std::uint64_t compressed;
        double cpu;
        bool tracked;
    };
    // A process is tracked when its footprint plus compressed bytes is over 20 MiB or its CPU is
    // at least 5 %: exactly 20 MiB, however it is split, is not enough.
    const Case cases[] = {
        {"exactly 20 MiB at 4.9 %", 20 * MiB, 0, 4.9, false},
        {"20 MiB with its compressed part", 20 * MiB - 10, 10, 4.9, false},
        {"one byte more", 20 * MiB, 1, 0, true},
        {"small but at 5 %", 1 * MiB, 0, 5.0, true},
    };
    for (const auto& c : cases) {
        auto series = Histories::nextSeries({}, snapshotAt(100, {row(10, c.footprint, c.compressed, c.cpu)}));
        EXPECT_EQ(series.contains(10), c.tracked) << c.name;
        if (c.tracked) {
            EXPECT_EQ(series.at(10), (Histories::PointSeries{{Date{100}, c.footprint, c.compressed, c.cpu}}))
                << c.name;
        }
    }
}

TEST(Histories, SeriesFollowTheirProcessAcrossTicks) {
    Histories::Series series;
    // Tracked once it is large; it keeps its series while small and idle.
    series =
        Histories::nextSeries(series, snapshotAt(100, {row(10, 30 * MiB, 0, 0, 50), row(11, MiB, 0, 0)}));
    // pid 11 was never large or busy, so it never gets a series, while pid 10 keeps adding points
    // though it is now small.
    series = Histories::nextSeries(series, snapshotAt(105, {row(10, MiB, 0, 0, 50), row(11, MiB, 0, 0)}));
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series.at(10).size(), 2u);
    EXPECT_EQ(series.at(10).back(), (HistoryPoint{Date{105}, MiB, 0, 0}));

    // The pid now belongs to a process that started after the series began: it starts over.
    series = Histories::nextSeries(series, snapshotAt(110, {row(10, MiB, 0, 0, 104)}));
    EXPECT_EQ(series.at(10), (Histories::PointSeries{{Date{110}, MiB, 0, 0}}));

    // A process that ended loses its series.
    series = Histories::nextSeries(series, snapshotAt(115, {row(12, MiB, 0, 0)}));
    EXPECT_TRUE(series.empty());
}

TEST(Histories, ASeriesKeepsItsNewest360PointsInTheRoomItFirstTook) {
    Histories::Series series;
    // This is one tick more than the 360 points a series holds, so the point at date 0 is the one
    // pushed out.
    for (int i = 0; i < 361; ++i)
        series = Histories::nextSeries(series, snapshotAt(i * 5.0, {row(10, 30 * MiB, 0, 0)}));
    ASSERT_EQ(series.at(10).size(), 360u);
    EXPECT_EQ(series.at(10).front().date, Date{5});
    EXPECT_EQ(series.at(10).back().date, Date{1800});
    EXPECT_EQ(series.at(10).capacity(), 360u);

    // Round the ring more than once: oldest first, one point a sample, and no more room taken.
    for (int i = 361; i < 1000; ++i)
        series = Histories::nextSeries(series, snapshotAt(i * 5.0, {row(10, 30 * MiB, 0, 0)}));
    std::vector<HistoryPoint> points(series.at(10).begin(), series.at(10).end());
    ASSERT_EQ(points.size(), 360u);
    for (std::size_t i = 0; i < points.size(); ++i)
        ASSERT_EQ(points[i].date, Date{(640.0 + static_cast<double>(i)) * 5}) << i;
    EXPECT_EQ(series.at(10).capacity(), 360u);
}

TEST(Histories, LoadPointsOfTheLastHour) {
    auto snapshot = snapshotAt(10'000);
    snapshot.cpu.performance = 3.5;
    snapshot.cpu.efficiency = 1.25;
    std::vector<LoadPoint> previous{
        {Date{10'000 - 3600.5}, 1, 1}, {Date{10'000 - 3600}, 2, 2}, {Date{9'999}, 3, 3}};
    // Points more than an hour old are dropped, and one exactly an hour old is kept: 10,000 −
    // 3,600 stays while the point 0.5 s earlier goes. The new point takes the snapshot's
    // performance and efficiency load.
    EXPECT_EQ(Histories::nextLoad(previous, snapshot),
              (std::vector<LoadPoint>{
                  {Date{10'000 - 3600}, 2, 2}, {Date{9'999}, 3, 3}, {Date{10'000}, 3.5, 1.25}}));
}

// The moment of the snapshot with the lines the model would give it.
Moment momentOf(const Snapshot& snapshot) {
    LineContext context;
    // The lines are grouped by apps with a fresh LineContext, so each call sees no state from
    // earlier calls.
    return Histories::moment(
        snapshot, Line::build(snapshot.rows, Grouping::apps, snapshot.memory.compressionRatio, context));
}

TEST(Histories, AMomentEvery55Seconds) {
    EXPECT_TRUE(Histories::momentDue({}, Date{1000})) << "the first moment";
    Moment last;
    last.date = Date{1000};
    // A moment falls due 55 seconds after the last one, inclusive, so 54.9 seconds later is too
    // early.
    EXPECT_FALSE(Histories::momentDue({last}, Date{1054.9}));
    EXPECT_TRUE(Histories::momentDue({last}, Date{1055}));
    last.date = Date{1e9};
    EXPECT_TRUE(Histories::momentDue({last}, Date{1055})) << "a moment from the future blocks nothing";
}

TEST(Histories, AMomentCarriesTheMachineAndItsLargestHolders) {
    // Thirty commands of one process each, the largest first by pid; after the 25 largest only the
    // 27th is busy enough, and the 28th falls just short.
    std::vector<ProcRow> rows;
    for (int i = 1; i <= 30; ++i) {
        // CPU is 50 for pids 1 to 25, 12 for 27, 9.9 for 28 and 0 for the rest, and memory falls
        // as the pid rises, so pid 1 holds the most.
        double cpu = i == 27 ? 12.0 : i == 28 ? 9.9 : 50.0 * (i <= 25);
        rows.push_back(
            row(i, static_cast<std::uint64_t>(100 - i) * MiB, static_cast<std::uint64_t>(i), cpu, i));
        rows.back().sample.swapIns = static_cast<std::uint64_t>(i) * 4096;
    }
    auto snapshot = snapshotAt(5000, rows);
    snapshot.memory.total = 16 * 1024 * MiB;
    snapshot.memory.app = 5000 * MiB;
    snapshot.memory.wired = 1000 * MiB;
    snapshot.memory.compressed = 300 * MiB;
    snapshot.memory.swapUsed = 700 * MiB;
    snapshot.memory.swapIns = 123 * MiB;
    snapshot.memory.pressure = Pressure::warning;
    snapshot.cpu.user = 0.25;
    snapshot.cpu.system = 0.125;
    snapshot.cpu.cores = 8;
    snapshot.cpu.performance = 2.5;
    snapshot.cpu.efficiency = 0.5;

    Moment moment = momentOf(snapshot);
    EXPECT_EQ(moment.date, Date{5000});
    EXPECT_EQ(moment.total, 16 * 1024 * MiB);
    // Used memory is app plus wired plus compressed: 5,000 + 1,000 + 300 MiB.
    EXPECT_EQ(moment.used, 6300 * MiB);
    EXPECT_EQ(moment.compressed, 300 * MiB);
    EXPECT_EQ(moment.swapUsed, 700 * MiB);
    EXPECT_EQ(moment.pressure, 2);
    // The moment's CPU is user plus system, 0.25 + 0.125.
    EXPECT_DOUBLE_EQ(moment.cpu, 0.375);
    EXPECT_EQ(moment.cores, 8);
    EXPECT_EQ(moment.performance, 2.5);
    EXPECT_EQ(moment.efficiency, 0.5);
    EXPECT_EQ(moment.swapIns, 123 * MiB);

    // The 25 largest lines plus pid 27, the only later one busy enough.
    ASSERT_EQ(moment.holders.size(), 26u);
    EXPECT_EQ(moment.holders[24].key, "pid:25");
    Holder busy = moment.holders[25];
    EXPECT_EQ(busy.key, "pid:27");
    EXPECT_EQ(busy.title, "proc27");
    EXPECT_EQ(busy.bundlePath, std::nullopt);
    // Memory is the footprint alone, (100 − 27) MiB, with compressed bytes kept in a separate
    // field.
    EXPECT_EQ(busy.memory, 73 * MiB);
    EXPECT_EQ(busy.compressed, 27u);
    EXPECT_EQ(busy.cpu, 12.0);
    EXPECT_EQ(busy.started, Date{27});
    EXPECT_EQ(busy.swapIns, 27u * 4096);

    // With few lines every one is a holder, whatever its CPU; equal memory keeps the grouping's order.
    auto few = momentOf(snapshotAt(5000, {row(1, MiB, 0, 0), row(2, 2 * MiB, 0, 0), row(3, MiB, 0, 0)}));
    ASSERT_EQ(few.holders.size(), 3u);
    // pid 2 leads with the most memory, and pids 1 and 3 tie.
    EXPECT_EQ(few.holders[0].key, "pid:2");
    EXPECT_EQ(few.holders[1].key, "pid:1");
    EXPECT_EQ(few.holders[2].key, "pid:3");
}

TEST(Histories, MomentsOfTheLastDay) {
    auto at = [](double date) {
        Moment m;
        m.date = Date{date};
        return m;
    };
    std::vector<Moment> kept{at(0), at(0.5), at(100), at(86'400.6)};
    // Appending drops moments more than a day older than the new one, keeping one exactly a day
    // old, and drops any moment dated after it: 0 and 86,400.6 go, and 0.5 stays.
    Histories::append(kept, at(86'400.5));
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].date, Date{0.5});
    EXPECT_EQ(kept[2].date, Date{86'400.5});
}

TEST(Histories, MergedSeriesAddUpAtEqualDates) {
    Histories::Series series{
        {1, {{Date{10}, 100, 10, 1}, {Date{20}, 200, 20, 2}}},
        {2, {{Date{10}, 1, 1, 0.5}, {Date{20}, 2, 2, 0.5}, {Date{30}, 3, 3, 0.5}}},
    };
    // Merging no pids, or only unknown ones, gives no points.
    EXPECT_TRUE(Histories::merged(series, {}).empty());
    EXPECT_TRUE(Histories::merged(series, {7}).empty());
    EXPECT_EQ(Histories::merged(series, {1}),
              (std::vector<HistoryPoint>{{Date{10}, 100, 10, 1}, {Date{20}, 200, 20, 2}}));
    // Points at equal dates add their memory, compressed bytes and CPU, a date found in only one
    // series keeps that series' point, and the unknown pid 7 is ignored.
    EXPECT_EQ(Histories::merged(series, {2, 7, 1}),
              (std::vector<HistoryPoint>{
                  {Date{10}, 101, 11, 1.5}, {Date{20}, 202, 22, 2.5}, {Date{30}, 3, 3, 0.5}}));
}

} // namespace
} // namespace pelmora
