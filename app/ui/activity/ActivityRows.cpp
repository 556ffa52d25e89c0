#include "app/ui/activity/ActivityRows.h"

#include "app/model/text/Format.h"

#include <algorithm>

namespace pelmora::ActivityRows {

std::string_view title(Column column) {
    switch (column) {
    case Column::time:
        return "Time";
    case Column::outcome:
        return "What Happened";
    case Column::subject:
        return "Process or App";
    case Column::memory:
        return "Memory";
    case Column::rule:
        return "Rule";
    }
    return {};
}

std::string text(const ActivityEntry& entry, Column column, const Locale& locale, const std::string& zone) {
    switch (column) {
    case Column::time:
        return Format::date(entry.date, Format::DateForm::dateTime, locale, zone);
    case Column::outcome:
        return entry.outcome;
    case Column::subject:
        return entry.subject;
    case Column::memory:
        return Format::bytes(entry.memory, locale);
    case Column::rule:
        return entry.ruleName;
    }
    return {};
}

bool dimmed(const ActivityEntry& entry, Column column) {
    return column == Column::outcome && entry.dryRun;
}

std::vector<ActivityEntry> listed(const std::vector<ActivityEntry>& log, ActivityFilter filter) {
    std::vector<ActivityEntry> out;
    std::copy_if(log.begin(), log.end(), std::back_inserter(out),
                 [filter](const ActivityEntry& entry) { return ActivityFilters::passes(filter, entry); });
    return out;
}

std::int64_t inLog(const ActivityTotals& totals, ActivityFilter filter) {
    switch (filter) {
    case ActivityFilter::all:
        return totals.entries();
    case ActivityFilter::actions:
        return totals.entries() - totals.logOnly();
    case ActivityFilter::logOnly:
        return totals.logOnly();
    }
    return 0;
}

std::optional<std::string> newestOf(std::size_t listed, std::int64_t inLog, const Locale& locale) {
    if (inLog <= static_cast<std::int64_t>(listed))
        return std::nullopt;
    return "Showing the newest " + Format::number(static_cast<double>(listed), locale) + " of " +
           Format::number(static_cast<double>(inLog), locale) + " actions";
}

std::optional<EmptyState> emptyState(const std::vector<ActivityEntry>& log, ActivityFilter filter) {
    if (log.empty())
        return EmptyState{"view-list-details", "No Activity",
                          "Every time a rule acts, or would act in dry run, it is listed here."};
    if (std::any_of(log.begin(), log.end(),
                    [filter](const ActivityEntry& entry) { return ActivityFilters::passes(filter, entry); }))
        return std::nullopt;
    constexpr std::string_view filtered = "view-filter";
    if (filter == ActivityFilter::logOnly)
        return EmptyState{filtered, "Nothing Logged", "Rules in Log Only have not matched anything yet."};
    return EmptyState{filtered, "No Actions",
                      "No rule has acted yet. Rules in Log Only only write what they would do."};
}

} // namespace pelmora::ActivityRows
