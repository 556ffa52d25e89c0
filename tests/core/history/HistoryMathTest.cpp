/*
 * Checks HistoryMath over a list of recorded Moments, oldest first, judged against testing::now.
 * swapGrowth and readBack pick a start moment and report, respectively, signed swap growth and the
 * rise of the swap-in counter. isTight weighs memory pressure together with those two figures.
 * swapWarning combines them with per-holder figures to name the processes that grew. grewMost
 * ranks holders by the rise in a chosen figure between two moments. The helpers build moments by
 * age in seconds and holders that are identified only by key.
 */
#include "core/history/HistoryMath.h"
#include "support/Dates.h"
#include "support/Units.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using testing::GiB;
using testing::MiB;
using testing::now;

// age is in seconds before now. A negative age dates the moment in the future.
Moment momentAged(double age, std::uint64_t swapUsed = 0, std::optional<std::uint64_t> swapIns = std::nullopt,
                  std::vector<Holder> holders = {}) {
    Moment m;
    m.date = now - age;
    m.swapUsed = swapUsed;
    m.swapIns = swapIns;
    m.holders = std::move(holders);
    return m;
}

// The title is set to the key, so a holder is identified by its key alone.
Holder holder(const char* key, std::uint64_t memory, std::uint64_t compressed = 0,
              std::optional<std::uint64_t> swapIns = std::nullopt,
              std::optional<Date> started = std::nullopt) {
    Holder h;
    h.key = key;
    h.title = key;
    h.memory = memory;
    h.compressed = compressed;
    h.swapIns = swapIns;
    h.started = started;
    return h;
}

// The figure grewMost compares in these cases.
std::uint64_t memoryOf(const Holder& h) {
    return h.memory;
}

// Reduces growers to key and amount pairs, so whole lists compare in one check.
std::vector<std::pair<std::string, std::uint64_t>> keysAndAmounts(const std::vector<Grower>& growers) {
    std::vector<std::pair<std::string, std::uint64_t>> out;
    for (const auto& g : growers)
        out.emplace_back(g.holder.key, g.amount);
    return out;
}

// Ages of 599 and 1801 seconds fall outside the window, while 1800 falls inside. In {1000, 800}
// both are 100 s from 900, and the older one wins. In {-60, 700} the future moment is ignored.
TEST(HistoryMath, WindowStartsAtTheMomentNearestAQuarterHourAmongThoseTenToThirtyMinutesOld) {
    struct Case {
        std::vector<double> ages; // oldest first
        std::optional<double> start;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{599, 60}, std::nullopt},
        {{1000, 800}, 1000},
        {{3600, 620}, 620},
        {{900, 600}, 900},
        {{1800, 60}, 1800},
        // A gap in the history (sleep, a restart) is not a quarter of an hour.
        {{1801, 300}, std::nullopt},
        {{86400, 7200}, std::nullopt},
        {{-60, 700}, 700},
    };
    for (const auto& c : cases) {
        std::vector<Moment> moments;
        for (double age : c.ages)
            moments.push_back(momentAged(age, 0, 0));
        auto growth = HistoryMath::swapGrowth(moments, 0, now);
        auto back = HistoryMath::readBack(moments, 0, now);
        ASSERT_EQ(growth.has_value(), c.start.has_value()) << ::testing::PrintToString(c.ages);
        ASSERT_EQ(back.has_value(), c.start.has_value());
        if (c.start) {
            EXPECT_EQ(now - growth->since.date, *c.start) << ::testing::PrintToString(c.ages);
            EXPECT_EQ(now - back->since.date, *c.start);
        }
    }
}

TEST(HistoryMath, SwapGrowthIsSignedAndReadBackNeedsARisingCounter) {
    std::vector<Moment> moments{momentAged(900, 2 * GiB, 10 * MiB)};
    // 1.5 GiB now against 2 GiB then is -512 MiB. A shrinking swap is not tight under normal
    // pressure.
    auto growth = HistoryMath::swapGrowth(moments, 3 * GiB / 2, now);
    ASSERT_TRUE(growth);
    EXPECT_EQ(growth->amount, -512 * static_cast<std::int64_t>(MiB));
    EXPECT_FALSE(HistoryMath::isTight(Pressure::normal, growth->amount, std::nullopt));

    // 30 MiB now minus 10 MiB then gives 20 MiB. An equal count gives 0. A lower count has no
    // answer.
    EXPECT_EQ(HistoryMath::readBack(moments, 30 * MiB, now)->amount, 20 * MiB);
    EXPECT_EQ(HistoryMath::readBack(moments, 10 * MiB, now)->amount, 0u);
    EXPECT_FALSE(HistoryMath::readBack(moments, 10 * MiB - 1, now)) << "the machine restarted";

    // Figures past the signed range (a hand-edited file) neither wrap nor trap.
    std::vector<Moment> huge{momentAged(900, ~0ull)};
    // ~0 then and 0 now clamp to the negative of the int64 maximum.
    EXPECT_EQ(HistoryMath::swapGrowth(huge, 0, now)->amount, -std::numeric_limits<std::int64_t>::max());
}

TEST(HistoryMath, ReadBackLooksOnlyAtMomentsThatKnowTheCount) {
    // Only the 1500 s moment has a swap-in count. swapGrowth still starts at 900 s (0 growth),
    // while readBack has to fall back to 1500 s: 150 - 100 = 50 MiB.
    std::vector<Moment> moments{momentAged(1500, 1 * GiB, 100 * MiB), momentAged(900, 2 * GiB)};
    auto growth = HistoryMath::swapGrowth(moments, 2 * GiB, now);
    auto back = HistoryMath::readBack(moments, 150 * MiB, now);
    EXPECT_EQ(now - growth->since.date, 900);
    EXPECT_EQ(growth->amount, 0);
    EXPECT_EQ(now - back->since.date, 1500);
    EXPECT_EQ(back->amount, 50 * MiB);
}

TEST(HistoryMath, Tightness) {
    // Reaching tightGrowth, either as growth or as read back, is tight under normal pressure, and
    // one below it is not. Warning and critical pressure are tight whatever the figures.
    const auto tight = HistoryMath::tightGrowth;
    struct Case {
        Pressure pressure;
        std::optional<std::int64_t> growth;
        std::optional<std::uint64_t> readBack;
        bool tight;
    };
    const Case cases[] = {
        {Pressure::normal, std::nullopt, std::nullopt, false},
        {Pressure::normal, tight, std::nullopt, true},
        {Pressure::normal, tight - 1, std::nullopt, false},
        {Pressure::normal, -tight, std::nullopt, false},
        {Pressure::normal, std::nullopt, static_cast<std::uint64_t>(tight), true},
        {Pressure::normal, 0, static_cast<std::uint64_t>(tight) - 1, false},
        {Pressure::warning, std::nullopt, std::nullopt, true},
        {Pressure::critical, 0, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HistoryMath::isTight(c.pressure, c.growth, c.readBack), c.tight)
            << rawValue(c.pressure) << " " << c.growth.value_or(-1) << " " << c.readBack.value_or(0);
}

// The read-back case names holders by the rise in their swapIns: pid:1 by 400 MiB and pid:2 by 60
// MiB. The growth case names them by the rise in compressed: pid:2 by 800 - 100 MiB and pid:3 by
// 60 MiB. Its flag is false. Read back counts even on a 100 MiB swap, but growth of 700 MiB warns
// only once swap reaches 1 GiB. Both fall silent just below 512 MiB.
TEST(HistoryMath, SwapWarning) {
    const Date before = now - 2000;
    // Read back and compressed figures of three holders, then and now.
    std::vector<Holder> then{holder("pid:1", 0, 0, 0), holder("pid:2", 0, 100 * MiB, 0),
                             holder("pid:3", 0, 0, 0)};
    std::vector<Holder> later{holder("pid:1", 0, 0, 400 * MiB), holder("pid:2", 0, 900 * MiB, 60 * MiB),
                              holder("pid:3", 0, 60 * MiB, 0), holder("pid:4", 0, 0, 0, before)};
    struct Case {
        const char* name;
        std::vector<Moment> moments;
        std::uint64_t swapNow;
        std::optional<std::uint64_t> swapInsNow;
        std::optional<SwapWarning> warning;
    };
    // Each window has a start at 900 s, holding the then holders, and a latest moment at 30 s,
    // holding the later ones.
    auto window = [&](std::uint64_t swapThen, std::optional<std::uint64_t> swapInsThen) {
        return std::vector<Moment>{momentAged(900, swapThen, swapInsThen, then), momentAged(30, 0, 0, later)};
    };
    // Expected growers hold the later holder at the given index together with the amount it grew.
    auto growers = [&](std::initializer_list<std::pair<int, std::uint64_t>> list) {
        std::vector<Grower> out;
        for (auto [index, amount] : list)
            out.push_back(Grower{later[static_cast<std::size_t>(index)], amount});
        return out;
    };
    const Case cases[] = {
        {"no moments", {}, 4 * GiB, 4 * GiB, std::nullopt},
        {"read back on a small swap", window(0, 0), 100 * MiB, 600 * MiB,
         SwapWarning{600 * MiB, growers({{0, 400 * MiB}, {1, 60 * MiB}}), true}},
        {"read back just short, swap below 1 GiB", window(0, 0), GiB - 1, 512 * MiB - 1, std::nullopt},
        {"swap below 1 GiB grew 700 MiB", window(GiB - 1 - 700 * MiB, std::nullopt), GiB - 1, std::nullopt,
         std::nullopt},
        {"swap of 1 GiB grew 700 MiB", window(GiB - 700 * MiB, std::nullopt), GiB, std::nullopt,
         SwapWarning{700 * MiB, growers({{1, 800 * MiB}, {2, 60 * MiB}}), false}},
        {"growth just short", window(2 * GiB, 0), 2 * GiB + 512 * MiB - 1, 0, std::nullopt},
        {"growth since a start too old",
         {momentAged(2000, 0, 0, then), momentAged(30, 0, 0, later)},
         4 * GiB,
         4 * GiB,
         std::nullopt},
        {"no moment old enough", {momentAged(599, 0, 0, then)}, 4 * GiB, 4 * GiB, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HistoryMath::swapWarning(c.moments, c.swapNow, c.swapInsNow, now), c.warning) << c.name;
}

TEST(HistoryMath, GrewMost) {
    // The date of the before moment. A holder absent from before counts as new only if it started
    // strictly after this.
    const Date from = now - 900;
    Moment before = momentAged(900, 0, std::nullopt,
                               {holder("a", 100 * MiB), holder("b", 100 * MiB), holder("c", 100 * MiB),
                                holder("d", 200 * MiB), holder("dup", 100 * MiB), holder("dup", 10 * MiB)});
    Moment after = momentAged(0, 0, std::nullopt,
                              {holder("a", 160 * MiB), holder("b", 149 * MiB), holder("c", 150 * MiB),
                               holder("d", 100 * MiB), holder("new", 80 * MiB, 0, 0, from + 1),
                               holder("unstarted", 80 * MiB), holder("atFrom", 80 * MiB, 0, 0, from),
                               holder("dup", 150 * MiB), holder("tie", 60 * MiB, 0, 0, from + 5)});
    using List = std::vector<std::pair<std::string, std::uint64_t>>;
    // b (49 MiB) falls short while c (50 MiB) counts. d shrank. new and tie, started after from,
    // count in full. unstarted and atFrom do not count. dup rises 50 MiB over its 100 MiB entry.
    // Results run from largest to smallest, with a kept ahead of tie at equal amounts.
    EXPECT_EQ(
        keysAndAmounts(HistoryMath::grewMost(before, after, memoryOf, 10)),
        (List{{"new", 80 * MiB}, {"a", 60 * MiB}, {"tie", 60 * MiB}, {"c", 50 * MiB}, {"dup", 50 * MiB}}));
    EXPECT_EQ(keysAndAmounts(HistoryMath::grewMost(before, after, memoryOf, 2)),
              (List{{"new", 80 * MiB}, {"a", 60 * MiB}}));
    EXPECT_TRUE(HistoryMath::grewMost(before, after, memoryOf, 0).empty());
    // A grower carries the holder taken from the later moment.
    EXPECT_EQ(HistoryMath::grewMost(before, after, memoryOf, 1).front().holder, after.holders[4]);
}

} // namespace
} // namespace pelmora
