#include "core/store/ActivityStats.h"
#include "support/Dates.h"
#include "support/Units.h"

#include <gtest/gtest.h>

#include <limits>

namespace pelmora {
namespace {

using testing::at;
using testing::MiB;

struct E {
    double date = 1000;
    const char* rule = "r";
    const char* subject = "s";
    const char* outcome = "Terminated";
    std::uint64_t memory = 0;
    bool dryRun = false;
    std::optional<std::string> subjectKey = std::nullopt;
    std::optional<std::uint64_t> compressed = std::nullopt;
    std::optional<std::uint64_t> freed = std::nullopt;
    std::optional<std::uint64_t> freedCompressed = std::nullopt;

    ActivityEntry entry() const {
        return ActivityEntry(Date{date}, rule, subject, outcome, memory, dryRun, subjectKey, compressed,
                             freed, freedCompressed);
    }
};

std::vector<ActivityEntry> log(std::initializer_list<E> list) {
    std::vector<ActivityEntry> out;
    for (const auto& e : list)
        out.push_back(e.entry());
    return out;
}

FreedTotals totals(std::int64_t actions, std::uint64_t memory, std::uint64_t compressed) {
    FreedTotals t;
    t.actions = actions;
    t.memory = memory;
    t.compressed = compressed;
    return t;
}

TEST(ActivityStats, FreedAndWouldFree) {
    constexpr auto top = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        std::vector<ActivityEntry> entries;
        FreedTotals freed;
        FreedTotals would;
    };
    const Case cases[] = {
        {"empty log", {}, FreedTotals(), FreedTotals()},
        {"terminated without a measurement", log({{.memory = 300 * MiB, .compressed = 10}}),
         totals(1, 300 * MiB, 10), FreedTotals()},
        {"terminated with one", log({{.memory = 300 * MiB, .compressed = 10, .freed = 120 * MiB}}),
         totals(1, 120 * MiB, 0), FreedTotals()},
        {"relaunch that freed nothing", log({{.outcome = "Relaunched", .memory = 9, .freed = 0}}),
         totals(1, 0, 0), FreedTotals()},
        {"still running", log({{.outcome = "Still running", .memory = 300 * MiB}}), FreedTotals(),
         FreedTotals()},
        {"log only", log({{.memory = 300 * MiB, .dryRun = true, .freed = 1}}), FreedTotals(),
         totals(1, 300 * MiB, 0)},
        {"exactly at since and a second before",
         log({{.date = 500, .memory = 1},
              {.date = 499, .memory = 2},
              {.date = 900, .freed = 4, .freedCompressed = 3},
              {.date = 500, .memory = 8, .dryRun = true},
              {.date = 499, .memory = 16, .dryRun = true}}),
         totals(2, 5, 3), totals(1, 8, 0)},
        {"one subject key, largest memory counts",
         log({{.memory = 100 * MiB, .dryRun = true, .subjectKey = "k"},
              {.memory = 300 * MiB, .dryRun = true, .subjectKey = "k", .compressed = 7},
              {.memory = 200 * MiB, .dryRun = true, .subjectKey = "k"}}),
         FreedTotals(), totals(1, 300 * MiB, 7)},
        {"equal memories: the later entry's compressed",
         log({{.memory = 1, .dryRun = true, .subjectKey = "k", .compressed = 1},
              {.memory = 1, .dryRun = true, .subjectKey = "k", .compressed = 2}}),
         FreedTotals(), totals(1, 1, 2)},
        {"no subject key, other memories",
         log({{.memory = 100 * MiB, .dryRun = true}, {.memory = 200 * MiB, .dryRun = true}}), FreedTotals(),
         totals(2, 300 * MiB, 0)},
        {"no subject key, same memory",
         log({{.memory = 100, .dryRun = true}, {.memory = 100, .dryRun = true}}), FreedTotals(),
         totals(1, 100, 0)},
        {"other rules and keys count apart",
         log({{.memory = 1, .dryRun = true, .subjectKey = "k"},
              {.rule = "q", .memory = 2, .dryRun = true, .subjectKey = "k"},
              {.memory = 4, .dryRun = true, .subjectKey = "j"}}),
         FreedTotals(), totals(3, 7, 0)},
        {"lowering a priority frees nothing",
         log({{.outcome = "Would lower priority", .memory = 5, .dryRun = true}}), FreedTotals(),
         FreedTotals()},
        {"sums stop at the top",
         log({{.freed = top - 1, .freedCompressed = 5},
              {.freed = 7, .freedCompressed = top},
              {.memory = top, .dryRun = true, .subjectKey = "a"},
              {.memory = 1, .dryRun = true, .subjectKey = "b"}}),
         totals(2, top, top), totals(2, top, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ActivityStats::freed(c.entries, Date{500}), c.freed) << c.name;
        EXPECT_EQ(ActivityStats::wouldFree(c.entries, Date{500}), c.would) << c.name;
    }
}

TEST(ActivityStats, DailyFollowsCalendarDaysAcrossSummerTime) {
    auto calendar = Calendar::named("Europe/Berlin");
    ASSERT_TRUE(calendar);
    // Local midnights around the change to summer time on 31 March 2024, a day of 23 hours.
    const Date mar29 = at(1711666800), mar30 = at(1711753200), mar31 = at(1711839600), apr1 = at(1711922400);
    auto entries = log({
        {.date = at(1711837800).seconds, .freed = 1}, // 30 March, 23:30
        {.date = at(1711922340).seconds, .freed = 2}, // 31 March, 23:59
        {.date = at(1711924200).seconds, .freed = 4}, // 1 April, 00:30
        {.date = mar31.seconds, .memory = 8},         // terminated at midnight
        {.date = mar31.seconds, .outcome = "Notified", .memory = 100},
        {.date = at(1711018800).seconds, .freed = 1000}, // ten days earlier
        {.date = at(1712010600).seconds, .freed = 1000}, // the day after
        {.date = mar30.seconds, .memory = 1000, .dryRun = true},
    });
    using Days = std::vector<ActivityStats::Day>;
    const Date endingOn = at(1711965600); // 1 April, 12:00
    EXPECT_EQ(ActivityStats::daily(entries, 4, endingOn, *calendar),
              (Days{{mar29, 0}, {mar30, 1}, {mar31, 10}, {apr1, 4}}));
    for (int days : {1, 0, -3})
        EXPECT_EQ(ActivityStats::daily(entries, days, endingOn, *calendar), (Days{{apr1, 4}})) << days;
    EXPECT_EQ(ActivityStats::daily({}, 2, mar31 + 60, *calendar), (Days{{mar30, 0}, {mar31, 0}}));

    // Back to winter time on 27 October 2024, a day of 25 hours.
    auto autumn = log({{.date = at(1730068200).seconds, .freed = 3}}); // 27 October, 23:30
    EXPECT_EQ(ActivityStats::daily(autumn, 2, at(1730070000), *calendar),
              (Days{{at(1729980000), 3}, {at(1730070000), 0}}));
}

TEST(ActivityStats, ByRuleOrdersByFreedThenWouldThenName) {
    auto entries = log({
        {.date = 100, .rule = "old", .memory = 50},
        {.rule = "b", .memory = 1, .dryRun = true, .subjectKey = "k"},
        {.rule = "a", .memory = 1, .dryRun = true, .subjectKey = "k"},
        {.rule = "big", .freed = 10},
        {.rule = "\xC3\xA9t\xC3\xA9", .freed = 10},
        {.rule = "zed", .memory = 5, .dryRun = true, .subjectKey = "k"},
    });
    std::vector<std::string> names;
    for (const auto& row : ActivityStats::byRule(entries, Date{500}))
        names.push_back(row.rule);
    EXPECT_EQ(names, (std::vector<std::string>{"big", "\xC3\xA9t\xC3\xA9", "zed", "a", "b", "old"}));
    auto rows = ActivityStats::byRule(entries, Date{500});
    EXPECT_EQ(rows.front(), (ActivityStats::RuleTotals{"big", totals(1, 10, 0), FreedTotals()}));
    EXPECT_EQ(rows.back(), (ActivityStats::RuleTotals{"old", FreedTotals(), FreedTotals()}));
    EXPECT_TRUE(ActivityStats::byRule({}, Date{0}).empty());
}

} // namespace
} // namespace pelmora
