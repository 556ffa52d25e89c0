#include "app/model/activity/ActivityLog.h"
#include "app/model/platform/fake/VirtualClock.h"
#include "core/store/ActivityStats.h"
#include "core/store/Json.h"
#include "support/EventLoop.h"
#include "support/TempDir.h"
#include "support/Units.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <ctime>
#include <iterator>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace pelmora {
namespace {

using testing::MiB;

constexpr double day = 86400;

// An activity log on a temporary store, with the writer that reads it; every read of the file is noted
// and may be held until the test lets it go.
class ActivityLogTest : public ::testing::Test {
protected:
    testing::TempDir home;
    Store store{home.path() / "store"};
    std::shared_ptr<VirtualClock> clock =
        std::make_shared<VirtualClock>(Date::fromUnix(static_cast<double>(std::time(nullptr))));
    std::vector<std::string> notices;
    Saving saving{
        store, nullptr, std::chrono::milliseconds(200), std::chrono::seconds(60),
        [this](const std::string& title, const std::string& body) { notices.push_back(title + body); }};

    // What the writer did, in order: "moment" for each read of a moment, "file" for each pass over the
    // whole file (counting it takes two), and what the test adds. A read of a moment may be held.
    struct Events {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> done;
        bool held = false;
        int waiting = 0;
    };
    std::shared_ptr<Events> events = std::make_shared<Events>();
    ActivityLog log{saving, clock,
                    [events = events](const Store& store, const std::function<void(ActivityEntry&&)>& each,
                                      const std::function<bool(Date)>& dated) {
                        {
                            std::unique_lock lock(events->mutex);
                            if (dated) {
                                ++events->waiting;
                                events->changed.notify_all();
                                events->changed.wait(lock, [&] { return !events->held; });
                                --events->waiting;
                            }
                            events->done.push_back(dated ? "moment" : "file");
                        }
                        store.readActivity(each, dated);
                    }};

    ~ActivityLogTest() override {
        release();
        saving.stop();
    }

    void note(const std::string& what) {
        std::lock_guard lock(events->mutex);
        events->done.push_back(what);
    }
    std::vector<std::string> done() {
        std::lock_guard lock(events->mutex);
        return events->done;
    }
    void hold() {
        std::lock_guard lock(events->mutex);
        events->held = true;
    }
    void release() {
        {
            std::lock_guard lock(events->mutex);
            events->held = false;
        }
        events->changed.notify_all();
    }
    // Waits until a read of a moment waits to be let go.
    bool readHeld() {
        return testing::spinUntil([&] {
            std::lock_guard lock(events->mutex);
            return events->waiting > 0;
        });
    }

    void write(const std::vector<ActivityEntry>& fileOrder) {
        std::string text;
        for (const auto& entry : fileOrder)
            text += json::compact(entry.toJson()) + "\n";
        home.write("store/activity.jsonl", text);
    }
    std::vector<ActivityEntry> all() const {
        return store.loadActivity(std::numeric_limits<std::int64_t>::max());
    }

    // A log longer than the list: a Log Only rule on processes that each ran once and have ended, over
    // the twenty days before now, oldest first.
    std::vector<ActivityEntry> longLog(int length) const {
        std::vector<ActivityEntry> out;
        Date first = clock->now() - 20 * day;
        for (int i = 0; i < length; ++i)
            out.emplace_back(first + i * (20 * day / length), "Watch builder", "worker " + std::to_string(i),
                             i % 7 == 0 ? "Terminated" : "Would terminate", (10 + i % 5) * MiB, i % 7 != 0,
                             "pid:" + std::to_string(100000 + i) + ":2.5", std::nullopt,
                             i % 7 == 0 ? std::optional<std::uint64_t>(5 * MiB) : std::nullopt);
        return out;
    }
};

// What the Stats section reads over 7 and 30 days and all time, against the statistics of the entries;
// `idle` names the rules of the log that count nothing there.
void expectStatistics(const ActivityTotals& totals, const std::vector<ActivityEntry>& newestFirst, Date now,
                      const std::string& what, const std::vector<std::string>& idle = {}) {
    const Calendar& calendar = totals.calendar();
    Date today = *calendar.startOfDay(now);
    for (Date since :
         {*calendar.addingDays(today, -6), *calendar.addingDays(today, -29), Date::distantPast()}) {
        EXPECT_EQ(totals.freed(since), ActivityStats::freed(newestFirst, since)) << what;
        EXPECT_EQ(totals.wouldFree(since), ActivityStats::wouldFree(newestFirst, since)) << what;
        auto rows = ActivityStats::byRule(newestFirst, since);
        for (const auto& rule : idle)
            rows.push_back({rule, {}, {}});
        EXPECT_EQ(totals.byRule(since), rows) << what;
    }
    EXPECT_EQ(totals.daily(30, now), ActivityStats::daily(newestFirst, 30, now, calendar)) << what;
}

// The file is counted in parts, forgetting between two the processes that have ended: a subject whose
// lines fall in one part, across one boundary between parts or across two still counts once, at its
// largest, as the statistics of all the entries have it.
TEST_F(ActivityLogTest, CountingTheWholeFileEqualsTheStatisticsOfAllItsEntries) {
    struct Case {
        const char* name;
        std::vector<int> lines;
    };
    const Case cases[] = {
        {"within one part", {100, 2000}},
        {"across one boundary", {4000, 4200}},
        {"across two boundaries", {100, 6000, 9000}},
    };
    constexpr int length = 10'000;
    for (const auto& c : cases) {
        auto fileOrder = longLog(length);
        std::uint64_t memory = 300 * MiB;
        for (int line : c.lines) {
            auto& entry = fileOrder[static_cast<std::size_t>(line)];
            entry = ActivityEntry(entry.date, "Watch builder", "builder", "Would terminate", memory, true,
                                  "pid:999:1.5");
            memory -= 100 * MiB;
        }
        write(fileOrder);
        ActivityLog fresh(saving, clock);
        fresh.load(store);
        ASSERT_EQ(fresh.totals(), nullptr) << c.name;
        // The builder has ended: no row holds it.
        fresh.follow({});
        ASSERT_TRUE(testing::spinUntil([&] { return fresh.totals() != nullptr; })) << c.name;
        const ActivityTotals& totals = *fresh.totals();
        EXPECT_EQ(totals.entries(), length) << c.name;
        expectStatistics(totals, all(), clock->now(), c.name);
        EXPECT_EQ(totals.subjects(), 0u) << c.name << ": ended processes are not kept";
    }
}

// An entry dated after now, as a wrong clock or a copied log leaves it, counts in no period, all time
// included, whether the list holds the whole log or the file is counted; it counts once its date comes.
TEST_F(ActivityLogTest, AnEntryDatedAfterNowCountsInNoPeriod) {
    for (int length : {20, 6000}) {
        auto fileOrder = longLog(length);
        Date nextYear = clock->now() + 365 * day;
        fileOrder.emplace_back(nextYear, "Future rule", "big", "Terminated", 1024 * MiB, false, "app:big",
                               std::nullopt, 1024 * MiB);
        fileOrder.emplace_back(nextYear, "Watch builder", "worker 3", "Would terminate", 900 * MiB, true,
                               fileOrder[3].subjectKey);
        write(fileOrder);
        ActivityLog fresh(saving, clock);
        fresh.load(store);
        fresh.follow({});
        ASSERT_TRUE(testing::spinUntil([&] { return fresh.totals() != nullptr; })) << length;
        auto entries = all();
        std::vector<ActivityEntry> upToNow(entries.begin() + 2, entries.end());
        auto what = std::to_string(length) + " entries";
        expectStatistics(*fresh.totals(), upToNow, clock->now(), what, {"Future rule"});
        EXPECT_EQ(fresh.totals()->entries(), length + 2) << what;
        EXPECT_EQ(fresh.totals()->freed(Date::distantPast()),
                  ActivityStats::freed(upToNow, Date::distantPast()))
            << what;

        clock->advance(366 * day);
        fresh.follow({});
        expectStatistics(*fresh.totals(), entries, clock->now(), what + ", a year later");
    }
}

// The figures of two counts of the log, for 7 and 30 days and all time.
void expectSameTotals(const ActivityTotals& live, const ActivityTotals& restarted, Date now,
                      const std::string& what) {
    const Calendar& calendar = restarted.calendar();
    Date today = *calendar.startOfDay(now);
    for (Date since : {*calendar.addingDays(today, -6), *calendar.addingDays(today, -29),
                       Date{-std::numeric_limits<double>::infinity()}}) {
        EXPECT_EQ(live.freed(since), restarted.freed(since)) << what;
        EXPECT_EQ(live.wouldFree(since), restarted.wouldFree(since)) << what;
        EXPECT_EQ(live.byRule(since), restarted.byRule(since)) << what;
    }
    EXPECT_EQ(live.daily(30, now), restarted.daily(30, now)) << what;
    EXPECT_EQ(live.entries(), restarted.entries()) << what;
    EXPECT_EQ(live.earliest(), restarted.earliest()) << what;
    EXPECT_EQ(live.ahead(), restarted.ahead()) << what;
}

// The wall clock steps during a run, back past entries just logged and forward again, with entries
// logged in between: after each step the figures are those a start under the same clock counts, and
// those of the statistics over the entries dated up to now; whether the list holds the whole log or the
// file is counted.
TEST_F(ActivityLogTest, AfterAStepOfTheClockTheFiguresAreThoseOfARestart) {
    struct Step {
        const char* name;
        // Entries are logged at now before the step.
        bool logged;
        double by;
    };
    const Step steps[] = {
        {"back an hour, past the entries just logged", true, -3600},
        {"forward two hours, past them again", false, 7200},
        {"back three days, into the file", true, -3 * day},
        {"back a minute", false, -60},
        {"forward four days", true, 4 * day},
    };
    for (int length : {20, 6000}) {
        write(longLog(length));
        ActivityLog live(saving, clock);
        live.load(store);
        live.follow({});
        ASSERT_TRUE(testing::spinUntil([&] { return live.totals() != nullptr; })) << length;
        for (const auto& step : steps) {
            auto what = std::to_string(length) + " entries, " + step.name;
            if (step.logged) {
                live.log(ActivityEntry(clock->now(), "Tidy", "big", "Terminated", 1024 * MiB, false,
                                       "app:big", std::nullopt, 1024 * MiB));
                live.log(ActivityEntry(clock->now(), "Watch builder", "builder", "Would terminate", 900 * MiB,
                                       true, "app:org.example.Builder"));
            }
            clock->stepWallClock(step.by);
            live.follow({});
            ASSERT_TRUE(testing::spinUntil([&] { return live.totals() != nullptr; })) << what;

            ASSERT_TRUE(saving.flush().empty()) << what;
            ActivityLog restarted(saving, clock);
            restarted.load(store);
            restarted.follow({});
            ASSERT_TRUE(testing::spinUntil([&] { return restarted.totals() != nullptr; })) << what;
            expectSameTotals(*live.totals(), *restarted.totals(), clock->now(), what);

            std::vector<ActivityEntry> upToNow;
            std::set<std::string> rules, counted;
            for (const auto& entry : all()) {
                rules.insert(entry.ruleName);
                if (entry.date <= clock->now()) {
                    upToNow.push_back(entry);
                    counted.insert(entry.ruleName);
                }
            }
            std::vector<std::string> idle;
            std::set_difference(rules.begin(), rules.end(), counted.begin(), counted.end(),
                                std::back_inserter(idle));
            expectStatistics(*live.totals(), upToNow, clock->now(), what, idle);
        }
    }
}

// Arrowing through the history asks for moment after moment: only the newest is read, and a save asked
// meanwhile waits behind one read at most, the whole file's count included.
TEST_F(ActivityLogTest, AReadOfAMomentIsMadeForTheNewestAskOnlyAndHoldsUpASaveByOneReadAtMost) {
    auto fileOrder = longLog(6000);
    write(fileOrder);
    log.load(store);
    log.follow({});
    ASSERT_TRUE(testing::spinUntil([&] { return log.totals() != nullptr; }));
    ASSERT_EQ(done(), (std::vector<std::string>{"file", "file"}));
    int answered = 0;
    QObject::connect(&log, &ActivityLog::aroundChanged, [&] { ++answered; });
    // Moments older than the list reaches.
    auto momentOf = [&](int line) { return fileOrder[static_cast<std::size_t>(line)].date + 30; };

    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(log.around(momentOf(100 + i)), std::nullopt);
    ASSERT_TRUE(testing::spinUntil([&] { return answered == 1; }));
    EXPECT_EQ(done(), (std::vector<std::string>{"file", "file", "moment"}));
    EXPECT_EQ(log.around(momentOf(149)), ActivityAround::of(all(), momentOf(149)));

    // A read under way; meanwhile fifty more moments, a count in another time zone and a crash-safety
    // save are asked for: the save goes first, then the count, then the last moment asked.
    hold();
    EXPECT_EQ(log.around(momentOf(300)), std::nullopt);
    ASSERT_TRUE(readHeld());
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(log.around(momentOf(400 + i)), std::nullopt);
    auto zone = Calendar::named(log.totals()->calendar().zone() == "Pacific/Chatham" ? "Asia/Kolkata"
                                                                                     : "Pacific/Chatham");
    ASSERT_TRUE(zone);
    log.countIn(*zone, {});
    saving.save(Written::lowered, [this](const Store&) {
        note("save");
        return Store::Saved{};
    });
    release();
    ASSERT_TRUE(testing::spinUntil([&] { return answered == 2 && log.totals() != nullptr; }));
    EXPECT_EQ(done(), (std::vector<std::string>{"file", "file", "moment", "moment", "save", "file", "file",
                                                "moment"}));
    EXPECT_EQ(log.around(momentOf(449)), ActivityAround::of(all(), momentOf(449)));
    testing::drainEvents();
    EXPECT_EQ(done().size(), 8u) << "nothing more is read";
}

} // namespace
} // namespace pelmora
