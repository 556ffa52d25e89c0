#include "app/ui/activity/ActivityRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmora {
namespace {

ActivityEntry entry(std::string subject, bool dryRun) {
    return ActivityEntry(Date{700'000'000}, "Stop idle builders", std::move(subject),
                         dryRun ? "Would terminate" : "Terminated", 512ull * 1024 * 1024, dryRun);
}

TEST(ActivityFilter, RawValuesAndTitles) {
    struct Case {
        const char* raw;
        std::optional<ActivityFilter> filter;
        const char* title;
    };
    const Case cases[] = {
        {"all", ActivityFilter::all, "All"},
        {"actions", ActivityFilter::actions, "Actions"},
        {"logOnly", ActivityFilter::logOnly, "Log Only"},
        {"LogOnly", std::nullopt, ""},
        {"Log Only", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ActivityFilters::fromRawValue(c.raw), c.filter) << c.raw;
        if (c.filter) {
            EXPECT_EQ(ActivityFilters::rawValue(*c.filter), c.raw);
            EXPECT_EQ(ActivityFilters::title(*c.filter), c.title);
        }
    }
}

TEST(ActivityRows, TheFilterKeepsTheLogsOrder) {
    const std::vector<ActivityEntry> log{entry("a", false), entry("b", true), entry("c", false),
                                         entry("d", true)};
    struct Case {
        ActivityFilter filter;
        std::vector<std::string> subjects;
    };
    const Case cases[] = {
        {ActivityFilter::all, {"a", "b", "c", "d"}},
        {ActivityFilter::actions, {"a", "c"}},
        {ActivityFilter::logOnly, {"b", "d"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> subjects;
        for (const auto& listed : ActivityRows::listed(log, c.filter))
            subjects.push_back(listed.subject);
        EXPECT_EQ(subjects, c.subjects) << ActivityFilters::rawValue(c.filter);
    }
}

TEST(ActivityRows, EmptyStates) {
    const std::vector<ActivityEntry> none;
    const std::vector<ActivityEntry> dryRuns{entry("a", true)};
    const std::vector<ActivityEntry> actions{entry("a", false)};
    const std::vector<ActivityEntry> both{entry("a", false), entry("b", true)};
    struct Case {
        const char* what;
        const std::vector<ActivityEntry>& log;
        ActivityFilter filter;
        // Empty while the table shows.
        std::string title;
    };
    const Case cases[] = {
        {"empty log, all", none, ActivityFilter::all, "No Activity"},
        {"empty log, actions", none, ActivityFilter::actions, "No Activity"},
        {"empty log, log only", none, ActivityFilter::logOnly, "No Activity"},
        {"only dry runs, actions", dryRuns, ActivityFilter::actions, "No Actions"},
        {"only dry runs, all", dryRuns, ActivityFilter::all, ""},
        {"only dry runs, log only", dryRuns, ActivityFilter::logOnly, ""},
        {"only actions, log only", actions, ActivityFilter::logOnly, "Nothing Logged"},
        {"only actions, actions", actions, ActivityFilter::actions, ""},
        {"both, actions", both, ActivityFilter::actions, ""},
        {"both, log only", both, ActivityFilter::logOnly, ""},
    };
    for (const auto& c : cases) {
        auto state = ActivityRows::emptyState(c.log, c.filter);
        EXPECT_EQ(state ? std::string(state->title) : std::string(), c.title) << c.what;
    }
    EXPECT_EQ(ActivityRows::emptyState(none, ActivityFilter::all)->description,
              "Every time a rule acts, or would act in dry run, it is listed here.");
    EXPECT_EQ(ActivityRows::emptyState(dryRuns, ActivityFilter::actions)->description,
              "No rule has acted yet. Rules in Log Only only write what they would do.");
    EXPECT_EQ(ActivityRows::emptyState(actions, ActivityFilter::logOnly)->description,
              "Rules in Log Only have not matched anything yet.");
}

TEST(ActivityRows, CellsOfARow) {
    using ActivityRows::Column;
    const Locale english{"en_US"};
    ActivityEntry real = entry("node server.js", false);
    real.date = Date::fromUnix(1'736'089'440); // 2025-01-05 15:04 UTC
    ActivityEntry dry = entry("Editor", true);
    struct Case {
        Column column;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {Column::time, "Time", "Jan 5, 2025, 3:04\u202fPM"},
        {Column::outcome, "What Happened", "Terminated"},
        {Column::subject, "Process or App", "node server.js"},
        {Column::memory, "Memory", "512 MB"},
        {Column::rule, "Rule", "Stop idle builders"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ActivityRows::title(c.column), c.title);
        EXPECT_EQ(ActivityRows::text(real, c.column, english, "UTC"), c.text) << c.title;
        EXPECT_FALSE(ActivityRows::dimmed(real, c.column)) << c.title;
        EXPECT_EQ(ActivityRows::dimmed(dry, c.column), c.column == Column::outcome) << c.title;
    }
}

} // namespace
} // namespace pelmora
