/*
 * Tests for MomentFigures. These tests cover how it picks an earlier moment to compare against,
 * lists the holders that grew and the largest holders, and turns nearby rule activity from
 * ActivityAround into rows. They also check the summary sentence, the heading and the chart
 * read-outs. Every moment comes from momentAt, which places it at an offset in seconds from the
 * fixed date T with the same memory and core figures, so only the field a test changes moves the
 * expected text.
 */
#include "app/ui/history/MomentFigures.h"
#include "support/Locales.h"
#include "support/Units.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using testing::english;
using testing::GiB;
using testing::MiB;
// The reference date. Moments and activity entries are placed at offsets in seconds from it, so
// 900 is a quarter hour and 600 is ten minutes.
const Date T{800'000'000};
// A machine with performance and efficiency cores and swap.
constexpr MachineTraits kindsAndSwap{true, true};

// The fixed 16 GiB total, 8 GiB used, 1 GiB swap and 10 cores are why every expected sentence
// begins "8 GB of 16 GB used, 1 GB in swap" and counts "of 10" cores.
Moment momentAt(double offset, std::vector<Holder> holders = {}) {
    Moment moment;
    moment.date = T + offset;
    moment.total = 16 * GiB;
    moment.used = 8 * GiB;
    moment.swapUsed = GiB;
    moment.cores = 10;
    moment.holders = std::move(holders);
    return moment;
}

Holder holder(std::string key, std::uint64_t memory) {
    Holder h;
    // The title is copied before the key is moved from, so both fields hold the same text.
    h.title = key;
    h.key = std::move(key);
    h.memory = memory;
    return h;
}

TEST(MomentFigures, ComparisonIsNearestToAQuarterHourBeforeAtLeastTenMinutes) {
    struct Case {
        const char* name;
        std::vector<double> offsets;
        std::optional<std::size_t> base;
    };
    // In "every minute", index 2 (offset -900) lies exactly a quarter hour back. In the tie cases,
    // -960 and -840 are each 60 s from that mark. The -600 and -599 cases show the ten-minute
    // minimum includes 600. "far older only" shows there is no limit on how old the chosen moment
    // may be.
    const Case cases[] = {
        {"every minute", {-1200, -960, -900, -840, -600, -60, 0}, 2},
        // Equally far: the first in the list wins.
        {"tie", {-960, -840, 0}, 0},
        {"tie listed newest first", {-840, -960, 0}, 0},
        {"exactly ten minutes", {-600, 0}, 0},
        {"too recent", {-599, 0}, std::nullopt},
        {"nothing before", {0, 60}, std::nullopt},
        {"far older only", {-80'000, 0}, 0},
    };
    for (const auto& c : cases) {
        std::vector<Moment> all;
        for (double offset : c.offsets)
            all.push_back(momentAt(offset));
        // The comparison is returned as an index into the list, or nullopt when no moment is at
        // least ten minutes old.
        EXPECT_EQ(MomentFigures::comparison(all, T), c.base) << c.name;
    }
}

TEST(MomentFigures, GrewMostListsGrowthsOfFiftyMebibytesOrMore) {
    // Holder a grows 49 MiB and is left out, while b grows exactly 50 MiB and is kept, so the
    // threshold is inclusive. Holder "new" has no entry in base, so it never counts as growth.
    Moment base = momentAt(-900, {holder("a", 100 * MiB), holder("b", 100 * MiB), holder("c", 100 * MiB)});
    Moment now = momentAt(
        0, {holder("a", 149 * MiB), holder("b", 150 * MiB), holder("c", 400 * MiB), holder("new", 60 * MiB)});
    auto grew = MomentFigures::growers({base, now}, now);
    std::vector<std::pair<std::string, std::uint64_t>> got;
    for (const auto& grower : grew)
        got.emplace_back(grower.holder.key, grower.amount);
    // Growers come largest growth first: c (+300 MiB) before b (+50 MiB).
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::uint64_t>>{{"c", 300 * MiB}, {"b", 50 * MiB}}));

    // Without a comparison moment nothing grew, and the list says why.
    auto alone = MomentFigures::of(now, {now}, true, kindsAndSwap, english);
    // With only one moment there is nothing to compare against, so grewEmpty explains why instead
    // of reporting no growth.
    EXPECT_TRUE(alone.grew.empty());
    EXPECT_EQ(alone.grewEmpty, "Not enough history before this moment.");
    Moment still = momentAt(0, base.holders);
    // Both moments carry the same holders, so nothing reaches 50 MiB and the second message is
    // used.
    auto flat = MomentFigures::of(still, {base, still}, true, kindsAndSwap, english);
    EXPECT_TRUE(flat.grew.empty());
    EXPECT_EQ(flat.grewEmpty, "Nothing grew by 50 MB or more.");
    auto grown = MomentFigures::of(now, {base, now}, true, kindsAndSwap, english);
    ASSERT_EQ(grown.grew.size(), 2u);
    // Amounts are shown with a plus sign. A growth of 300 MiB reads "+300 MB".
    EXPECT_EQ(grown.grew[0].value, "+300 MB");
}

TEST(MomentFigures, MostFiveGrowersAndEightLargest) {
    std::vector<Holder> before;
    std::vector<Holder> after;
    // All 30 holders grow from 0 to between 100 and 129 MiB. This overfills both lists, so grew is
    // cut to 5 and largest to 8, from p29 down to p22 (29 − 7).
    for (int i = 0; i < 30; ++i) {
        before.push_back(holder("p" + std::to_string(i), 0));
        after.push_back(holder("p" + std::to_string(i), static_cast<std::uint64_t>(100 + i) * MiB));
    }
    Moment base = momentAt(-900, before);
    Moment now = momentAt(0, after);
    auto figures = MomentFigures::of(now, {base, now}, true, kindsAndSwap, english);
    EXPECT_EQ(figures.grew.size(), 5u);
    ASSERT_EQ(figures.largest.size(), 8u);
    EXPECT_EQ(figures.largest.front().holder.key, "p29");
    EXPECT_EQ(figures.largest.back().holder.key, "p22");

    // Equal memory keeps the recorded order.
    Moment ties = momentAt(0, {holder("x", MiB), holder("y", 2 * MiB), holder("z", MiB)});
    // Holders x and z are equal, so their recorded order x before z survives under y. This
    // requires a stable ordering.
    std::vector<std::string> keys;
    for (const auto& h : MomentFigures::largestHolders(ties))
        keys.push_back(h.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"y", "x", "z"}));
    // A moment with no holders gives an empty list.
    EXPECT_TRUE(MomentFigures::largestHolders(momentAt(0)).empty());
}

TEST(MomentFigures, RulesWindowLeavesOutTheQuarterHourMarkAndKeepsTheMinuteAfter) {
    struct Case {
        double offset;
        bool listed;
    };
    // Taken together, the cases make the window (T − 900, T + 60]. The quarter-hour mark itself is
    // left out, and +60 is kept while +60.5 is not.
    const Case cases[] = {
        {-900, false}, {-899, true}, {0, true}, {60, true}, {60.5, false}, {-3600, false}, {3600, false},
    };
    std::vector<ActivityEntry> activity;
    // Newest first, as the log keeps it.
    for (auto it = std::rbegin(cases); it != std::rend(cases); ++it)
        activity.emplace_back(T + it->offset, "Rule",
                              "subject " + std::to_string(static_cast<int>(it->offset)), "Quit", 0, false);
    // The cases are pushed in reverse and then sorted by date, newest first, because
    // ActivityAround::of reads the log in that order.
    std::sort(activity.begin(), activity.end(), [](const auto& a, const auto& b) { return a.date > b.date; });
    auto around = ActivityAround::of(activity, T);
    std::vector<Date> listed;
    for (const auto& entry : around.newest)
        listed.push_back(entry.date);
    // Only the three entries inside the window are kept, newest first, and count matches them.
    EXPECT_EQ(listed, (std::vector<Date>{T + 60, T, T - 899}));
    EXPECT_EQ(around.count, 3);
    for (const auto& c : cases)
        EXPECT_EQ(ActivityAround::holds(T, T + c.offset), c.listed) << c.offset;

    // The trailing "UTC" is the zone the heading and row times are told in.
    auto figures = MomentFigures::of(momentAt(0), {momentAt(0)}, true, kindsAndSwap, english, "UTC");
    figures.withRules(around, english, "UTC");
    ASSERT_EQ(figures.rules.size(), 3u);
    // Row 1 is the entry at offset 0. Its text is the action, a colon, then the subject. moreRules
    // stays empty because every entry fits.
    EXPECT_EQ(figures.rules[1].text, "Quit: subject 0");
    EXPECT_EQ(figures.moreRules, "");
}

// A burst of rule actions around a moment shows the newest few and counts the rest, from whatever the
// model found of them.
TEST(MomentFigures, ABurstAroundAMomentShowsTheNewestAndCountsTheRest) {
    // The 820 entries are half a second apart, from T − 600 to T − 190.5. Since addNewest keeps
    // only the newest rows, "worker 819" ends up in front.
    ActivityAround around;
    for (int i = 0; i < 820; ++i)
        around.addNewest(ActivityEntry(T - 600 + i * 0.5, "Workers", "worker " + std::to_string(i),
                                       "Would terminate", 0, true));
    ASSERT_EQ(around.newest.size(), ActivityAround::rows);
    EXPECT_EQ(around.newest.front().subject, "worker 819");
    auto figures = MomentFigures::of(momentAt(0), {momentAt(0)}, true, kindsAndSwap, english, "UTC");
    figures.withRules(around, english, "UTC");
    ASSERT_EQ(figures.rules.size(), ActivityAround::rows);
    EXPECT_EQ(figures.rules.front().text, "Would terminate: worker 819");
    // 820 entries less the 812 counted as more means rows holds 8.
    EXPECT_EQ(figures.moreRules, "and 812 more");

    // Rows already made are taken over, not formatted again.
    auto made = figures.rules;
    made.front().time = "made before";
    // When rows are passed in, they are used as given. That is why the altered time survives.
    figures.withRules(around, english, "UTC", made);
    EXPECT_EQ(figures.rules.front().time, "made before");

    // Entries found later, and the newest added since, make one list.
    ActivityAround since;
    since.addNewest(ActivityEntry(T + 10, "Workers", "late", "Would terminate", 0, true));
    // addNewer merges the later list in front. The count becomes 821, and "late" plus workers 819
    // to 813 fill the 8 rows.
    around.addNewer(since);
    EXPECT_EQ(around.count, 821);
    EXPECT_EQ(around.newest.size(), ActivityAround::rows);
    EXPECT_EQ(around.newest.front().subject, "late");
    EXPECT_EQ(around.newest.back().subject, "worker 813");

    // No activity clears both the rows and the count text.
    figures.withRules(std::nullopt, english, "UTC");
    EXPECT_TRUE(figures.rules.empty());
    EXPECT_EQ(figures.moreRules, "");
}

TEST(MomentFigures, SentenceAndHeading) {
    struct Case {
        double cpu;
        std::optional<double> efficiency;
        std::int64_t pressure;
        const char* sentence;
    };
    // Busy cores are cpu times the 10 cores: 0.25 gives "2.5 cores" and 0.1 gives "1 core", in the
    // singular. Efficiency 2.0 prints as "2". The pressure word comes from the case's pressure
    // value.
    const Case cases[] = {
        {0.25, std::nullopt, 1, "8 GB of 16 GB used, 1 GB in swap, 2.5 cores of 10 busy, pressure normal."},
        {0.1, std::nullopt, 2, "8 GB of 16 GB used, 1 GB in swap, 1 core of 10 busy, pressure elevated."},
        {0.1, 1.5, 4,
         "8 GB of 16 GB used, 1 GB in swap, 1 core of 10 busy (1.5 on efficiency cores), pressure critical."},
        {0.5, 2.0, 3,
         "8 GB of 16 GB used, 1 GB in swap, 5 cores of 10 busy (2 on efficiency cores), "
         "pressure normal."},
    };
    for (const auto& c : cases) {
        Moment moment = momentAt(0);
        moment.cpu = c.cpu;
        moment.efficiency = c.efficiency;
        moment.pressure = c.pressure;
        EXPECT_EQ(MomentFigures::sentenceOf(moment, kindsAndSwap, english), c.sentence);
    }

    Moment moment = momentAt(0);
    auto latest = MomentFigures::of(moment, {moment}, true, kindsAndSwap, english, "UTC");
    // Passing true marks the newest moment: the heading starts with "Latest, " and no hint is
    // shown.
    EXPECT_EQ(latest.heading.rfind("Latest, ", 0), 0u) << latest.heading;
    EXPECT_FALSE(latest.showsHint);
    // A moment picked from history is headed by its date in the given zone, starting with the
    // weekday, and shows the hint.
    auto picked = MomentFigures::of(moment, {moment}, false, kindsAndSwap, english, "UTC");
    EXPECT_EQ(picked.heading.find("Latest"), std::string::npos) << picked.heading;
    // T is a Saturday in UTC.
    EXPECT_EQ(picked.heading.rfind("Saturday", 0), 0u) << picked.heading;
    EXPECT_TRUE(picked.showsHint);
}

// The charts read out the moment their focus line marks, told as its heading tells it.
TEST(MomentFigures, ChartValuesTellTheMomentInFocus) {
    struct Case {
        MachineTraits machine;
        std::uint64_t swapUsed;
        const char* memory;
        const char* cpu;
    };
    // Without two kinds of core the efficiency note is dropped. Without swap and with none in use,
    // the text says "no swap".
    const Case cases[] = {
        {kindsAndSwap, GiB, "8 GB used, 512 MB compressed, 1 GB in swap",
         "5 cores of 10 busy (1.5 on efficiency cores)"},
        {{false, false}, 0, "8 GB used, 512 MB compressed, no swap", "5 cores of 10 busy"},
    };
    for (const auto& c : cases) {
        Moment moment = momentAt(0);
        moment.compressed = 512 * MiB;
        moment.swapUsed = c.swapUsed;
        moment.cpu = 0.5;
        moment.efficiency = 1.5;
        auto figures = MomentFigures::of(moment, {moment}, false, c.machine, english, "UTC");
        // Each chart value is the heading, a colon, then the figures.
        EXPECT_EQ(figures.memoryValue, figures.heading + ": " + c.memory);
        EXPECT_EQ(figures.cpuValue, figures.heading + ": " + c.cpu);
    }
}

// The sentence names kinds of core only on a machine with two, as the panel does, and says that there is
// no swap on a machine without it, unless the moment had swap in use then.
TEST(MomentFigures, SentenceFollowsTheMachinesCoresAndSwap) {
    struct Case {
        MachineTraits machine;
        std::uint64_t swapUsed;
        const char* sentence;
    };
    // The first trait decides whether the efficiency note appears, and the second decides whether
    // swap is named. A machine with swap but none in use reads "Zero KB in swap". Swap in use is
    // always shown, even when the machine reports no swap.
    const Case cases[] = {
        {{true, true},
         GiB,
         "8 GB of 16 GB used, 1 GB in swap, 5 cores of 10 busy (1.5 on efficiency cores), "
         "pressure normal."},
        {{true, true},
         0,
         "8 GB of 16 GB used, Zero KB in swap, 5 cores of 10 busy (1.5 on efficiency cores), "
         "pressure normal."},
        {{false, true}, GiB, "8 GB of 16 GB used, 1 GB in swap, 5 cores of 10 busy, pressure normal."},
        {{false, false}, 0, "8 GB of 16 GB used, no swap, 5 cores of 10 busy, pressure normal."},
        {{true, false},
         0,
         "8 GB of 16 GB used, no swap, 5 cores of 10 busy (1.5 on efficiency cores), "
         "pressure normal."},
        {{false, false}, GiB, "8 GB of 16 GB used, 1 GB in swap, 5 cores of 10 busy, pressure normal."},
    };
    for (const auto& c : cases) {
        Moment moment = momentAt(0);
        moment.cpu = 0.5;
        moment.performance = 3.5;
        moment.efficiency = 1.5;
        moment.swapUsed = c.swapUsed;
        EXPECT_EQ(MomentFigures::sentenceOf(moment, c.machine, english), c.sentence);
        // The sentence built by of must equal the one from sentenceOf for every machine.
        EXPECT_EQ(MomentFigures::of(moment, {moment}, true, c.machine, english).sentence, c.sentence);
    }
}

} // namespace
} // namespace pelmora
