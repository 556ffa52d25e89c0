#include "core/store/ActivityTotals.h"
#include "support/Dates.h"
#include "support/Units.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>

namespace pelmora {
namespace {

using testing::at;
using testing::MiB;

Calendar berlin() {
    auto calendar = Calendar::named("Europe/Berlin");
    EXPECT_TRUE(calendar);
    return calendar ? *calendar : Calendar::current();
}

// Local midnight of 24 March 2024; summer time starts a week later.
const Date firstDay = at(1711234800);
constexpr int spanDays = 12;

// A log as a user's rules write it, over `spanDays` days around a change of summer time, with the
// clock set back now and then: few rules and subjects so that subjects come again, few memories so that
// they tie, every outcome the statistics tell apart.
std::vector<ActivityEntry> randomLog(unsigned seed, std::size_t length) {
    std::mt19937 random(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const char* rules[] = {"Compilers", "Idle apps", "Workers"};
    const char* outcomes[] = {"Would terminate", "Would terminate", "Would lower priority",
                              "Terminated",      "Relaunched",      "Notified"};
    const std::uint64_t memories[] = {0, 100 * MiB, 100 * MiB, 300 * MiB, 2048 * MiB};
    std::vector<ActivityEntry> fileOrder;
    double date = firstDay.seconds + 3600;
    for (std::size_t i = 0; i < length; ++i) {
        date += pick(5) == 0 ? -static_cast<double>(pick(30'000)) : static_cast<double>(pick(40'000));
        std::string outcome = outcomes[pick(std::size(outcomes))];
        bool dryRun = outcome.starts_with("Would");
        std::optional<std::string> key;
        if (pick(6) != 0)
            key = (pick(3) == 0 ? "app:org.example.App" : "pid:" + std::to_string(100 + pick(8)) + ":7.5");
        std::optional<std::uint64_t> freed;
        if (!dryRun && outcome != "Notified" && pick(2) == 0)
            freed = memories[pick(std::size(memories))];
        fileOrder.emplace_back(Date{date}, rules[pick(std::size(rules))], "subject" + std::to_string(pick(3)),
                               outcome, memories[pick(std::size(memories))], dryRun, key,
                               pick(3) == 0 ? std::nullopt : std::optional<std::uint64_t>(pick(4) * MiB),
                               freed, freed ? std::optional<std::uint64_t>(pick(3) * MiB) : std::nullopt);
    }
    return fileOrder;
}

std::vector<ActivityEntry> newestFirst(std::vector<ActivityEntry> fileOrder) {
    std::reverse(fileOrder.begin(), fileOrder.end());
    return fileOrder;
}

// Every figure for a period from each day of the span, against ActivityStats over the whole list.
// `entries`: how many the totals counted in all, when more than the list (those dated after now).
void expectSameFigures(const ActivityTotals& totals, const std::vector<ActivityEntry>& fileOrder,
                       const std::string& what, std::optional<std::int64_t> entries = std::nullopt) {
    const Calendar& calendar = totals.calendar();
    auto list = newestFirst(fileOrder);
    for (int back = 0; back <= spanDays + 2; ++back) {
        Date since = *calendar.startOfDay(*calendar.addingDays(firstDay, back - 1));
        EXPECT_EQ(totals.freed(since), ActivityStats::freed(list, since)) << what << ", day " << back;
        EXPECT_EQ(totals.wouldFree(since), ActivityStats::wouldFree(list, since)) << what << ", day " << back;
        EXPECT_EQ(totals.byRule(since), ActivityStats::byRule(list, since)) << what << ", day " << back;
    }
    for (int days : {1, 7, 30}) {
        Date endingOn = firstDay + (spanDays - 2) * 86400.0 + 7200;
        EXPECT_EQ(totals.daily(days, endingOn), ActivityStats::daily(list, days, endingOn, calendar))
            << what << ", " << days << " days";
    }
    EXPECT_EQ(totals.entries(), entries.value_or(static_cast<std::int64_t>(list.size()))) << what;
    std::optional<Date> earliest;
    for (const auto& entry : list)
        if (!earliest || entry.date < *earliest)
            earliest = entry.date;
    EXPECT_EQ(totals.earliest(), earliest) << what;
}

TEST(ActivityTotals, CountedEntryByEntryEqualsTheStatisticsOfTheWholeLog) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        auto log = randomLog(seed, 80);
        ActivityTotals totals(berlin());
        for (const auto& entry : log)
            totals.add(entry);
        expectSameFigures(totals, log, "seed " + std::to_string(seed));
    }
}

TEST(ActivityTotals, ALaterPartAppendedCountsAsIfAddedInOrder) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
        auto log = randomLog(seed, 60);
        std::size_t cut = seed % log.size();
        ActivityTotals earlier(berlin());
        ActivityTotals later(berlin());
        for (std::size_t i = 0; i < log.size(); ++i)
            (i < cut ? earlier : later).add(log[i]);
        earlier.append(std::move(later));
        expectSameFigures(earlier, log, "seed " + std::to_string(seed) + ", cut at " + std::to_string(cut));
    }
}

TEST(ActivityTotals, SubjectsForgottenOnceTheyCannotComeAgainLeaveTheFiguresAlone) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
        auto log = randomLog(seed, 80);
        ActivityTotals totals(berlin());
        for (std::size_t i = 0; i < log.size(); ++i) {
            totals.add(log[i]);
            // The keys that the rest of the log names again are still running.
            std::set<std::string, std::less<>> again;
            for (std::size_t j = i + 1; j < log.size(); ++j)
                if (log[j].subjectKey)
                    again.insert(*log[j].subjectKey);
            totals.forgetEnded([&](std::string_view key) { return !again.contains(key); });
        }
        expectSameFigures(totals, log, "seed " + std::to_string(seed));
        totals.forgetUnkeyed();
        EXPECT_EQ(totals.subjects(), 0u);
        expectSameFigures(totals, log, "seed " + std::to_string(seed) + " without keyless subjects");
    }
}

// Entries dated after now, as a clock that was wrong writes them, count in no period until now reaches
// them, whether counted in one part or two; a subject with an entry still ahead is not forgotten.
TEST(ActivityTotals, EntriesDatedAfterNowCountInNoPeriodUntilReached) {
    auto upTo = [](const std::vector<ActivityEntry>& log, Date now) {
        std::vector<ActivityEntry> out;
        for (const auto& entry : log)
            if (entry.date <= now)
                out.push_back(entry);
        return out;
    };
    for (unsigned seed = 1; seed <= 25; ++seed) {
        auto log = randomLog(seed, 80);
        Date now = firstDay + 5 * 86400 + 1800;
        Date later = firstDay + 9 * 86400;
        std::size_t cut = seed % log.size();
        ActivityTotals earlier(berlin());
        ActivityTotals rest(berlin());
        earlier.reach(now);
        rest.reach(now);
        for (std::size_t i = 0; i < log.size(); ++i)
            (i < cut ? earlier : rest).add(log[i]);
        earlier.append(std::move(rest));
        auto what = "seed " + std::to_string(seed);
        auto total = static_cast<std::int64_t>(log.size());
        expectSameFigures(earlier, upTo(log, now), what, total);
        earlier.reach(later);
        expectSameFigures(earlier, upTo(log, later), what + ", later", total);
    }

    // A Log Only rule logged a subject yesterday, and next year with more memory.
    ActivityTotals totals(berlin());
    Date now = firstDay + 3 * 86400;
    totals.reach(now);
    totals.add(ActivityEntry(now - 86400, "Future rule", "app", "Would terminate", 100 * MiB, true, "app:x"));
    totals.add(
        ActivityEntry(now + 365 * 86400, "Future rule", "app", "Would terminate", 1024 * MiB, true, "app:x"));
    totals.add(ActivityEntry(now + 365 * 86400, "Future rule", "big", "Terminated", 1024 * MiB, false));
    totals.forgetEnded([](std::string_view) { return true; });
    for (Date since : {now - 7 * 86400, now - 30 * 86400, Date::distantPast()}) {
        EXPECT_EQ(totals.wouldFree(since), (FreedTotals{1, 100 * MiB, 0}));
        EXPECT_EQ(totals.freed(since), FreedTotals());
    }
    EXPECT_EQ(totals.entries(), 3);
    EXPECT_EQ(totals.ahead(), 2u);
    totals.reach(now + 366 * 86400);
    EXPECT_EQ(totals.wouldFree(now), (FreedTotals{1, 1024 * MiB, 0}));
    EXPECT_EQ(totals.wouldFree(now - 7 * 86400), (FreedTotals{1, 1024 * MiB, 0}))
        << "the subject counts once, at its largest";
    EXPECT_EQ(totals.freed(now), (FreedTotals{1, 1024 * MiB, 0}));
}

// The clock stepped either way while entries are logged, each dated by the clock as it is written (the
// random log's dates go back now and then, as after a step back): reach() holds the figures unless the
// clock went back past the latest entry counted, and they are then those of totals made at that now from
// the same entries, as a start makes them; when it cannot, the totals are made anew.
TEST(ActivityTotals, AfterAStepOfTheClockTheFiguresAreThoseOfAStart) {
    auto madeAt = [](const std::vector<ActivityEntry>& fileOrder, std::size_t count, Date now) {
        ActivityTotals totals(berlin());
        totals.reach(now);
        for (std::size_t i = 0; i < count; ++i)
            totals.add(fileOrder[i]);
        return totals;
    };
    auto expectSame = [](const ActivityTotals& live, const ActivityTotals& started, const std::string& what) {
        for (int back = 0; back <= spanDays + 2; ++back) {
            Date since = *live.calendar().startOfDay(*live.calendar().addingDays(firstDay, back - 1));
            EXPECT_EQ(live.freed(since), started.freed(since)) << what << ", day " << back;
            EXPECT_EQ(live.wouldFree(since), started.wouldFree(since)) << what << ", day " << back;
            EXPECT_EQ(live.byRule(since), started.byRule(since)) << what << ", day " << back;
        }
        Date endingOn = firstDay + (spanDays - 2) * 86400.0 + 7200;
        EXPECT_EQ(live.daily(30, endingOn), started.daily(30, endingOn)) << what;
        EXPECT_EQ(live.entries(), started.entries()) << what;
        EXPECT_EQ(live.earliest(), started.earliest()) << what;
        EXPECT_EQ(live.ahead(), started.ahead()) << what;
    };
    int held = 0, refused = 0;
    for (unsigned seed = 1; seed <= 25; ++seed) {
        auto log = randomLog(seed, 60);
        ActivityTotals live(berlin());
        for (std::size_t i = 0; i < log.size(); ++i) {
            // Now is the date of the entry about to be written; the one before was counted at its own.
            Date now = log[i].date;
            auto what = "seed " + std::to_string(seed) + ", entry " + std::to_string(i);
            auto started = madeAt(log, i, now);
            if (live.reach(now)) {
                ++held;
                EXPECT_TRUE(i == 0 || log[i - 1].date <= now) << what;
                expectSame(live, started, what);
            } else {
                ++refused;
                EXPECT_GT(log[i - 1].date, now) << what;
                live = std::move(started);
            }
            live.add(log[i]);
        }
    }
    EXPECT_GT(held, 100);
    EXPECT_GT(refused, 10) << "the logs step the clock back past counted entries";
}

TEST(ActivityTotals, KeepsDaysAndRulesNotEntries) {
    ActivityTotals totals(berlin());
    // A Log Only rule on processes that come and go: a new process every 20 seconds for ten days, each
    // forgotten once it is gone.
    std::int64_t logged = 0;
    for (double date = firstDay.seconds; date < firstDay.seconds + 10 * 86400; date += 20, ++logged) {
        std::string key = "pid:" + std::to_string(logged) + ":1.5";
        totals.add(ActivityEntry(Date{date}, "Workers", "worker", "Would terminate", 10 * MiB, true, key));
        totals.forgetEnded([](std::string_view) { return true; });
    }
    totals.add(ActivityEntry(firstDay + 3600, "Tidy", "app", "Terminated", 100 * MiB, false));
    EXPECT_EQ(totals.subjects(), 0u);
    EXPECT_EQ(totals.entries(), logged + 1);
    EXPECT_EQ(totals.logOnly(), logged);
    EXPECT_EQ(totals.wouldFree(firstDay),
              (FreedTotals{logged, static_cast<std::uint64_t>(logged) * 10 * MiB, 0}));
    EXPECT_EQ(totals.freed(firstDay), (FreedTotals{1, 100 * MiB, 0}));
    EXPECT_EQ(totals.freed(firstDay + 86400), FreedTotals());
}

TEST(ActivityTotals, DamagedDatesAndHugeAmounts) {
    constexpr auto top = std::numeric_limits<std::uint64_t>::max();
    std::vector<ActivityEntry> log{
        ActivityEntry(Date{std::numeric_limits<double>::quiet_NaN()}, "r", "s", "Terminated", 5, false),
        ActivityEntry(Date{std::numeric_limits<double>::infinity()}, "r", "s", "Terminated", top - 1, false),
        ActivityEntry(firstDay, "r", "s", "Terminated", 7, false),
        ActivityEntry(firstDay, "q", "s", "Would terminate", top, true, "a"),
        ActivityEntry(firstDay + 60, "q", "s", "Would terminate", top, true, "b"),
        ActivityEntry(firstDay + 120, "q", "s", "Would terminate", 1, true, "a"),
    };
    auto totals = ActivityTotals::of(newestFirst(log), berlin());
    auto list = newestFirst(log);
    EXPECT_EQ(totals.freed(firstDay), ActivityStats::freed(list, firstDay));
    EXPECT_EQ(totals.freed(firstDay).memory, top);
    EXPECT_EQ(totals.wouldFree(firstDay), ActivityStats::wouldFree(list, firstDay));
    EXPECT_EQ(totals.byRule(firstDay), ActivityStats::byRule(list, firstDay));
    EXPECT_EQ(totals.earliest(), firstDay);
    EXPECT_EQ(totals.entries(), 6);
}

} // namespace
} // namespace pelmora
