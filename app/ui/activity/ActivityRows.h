#pragma once

#include "app/model/text/UserLocale.h"
#include "app/ui/activity/ActivityFilter.h"
#include "core/store/ActivityEntry.h"
#include "core/store/ActivityTotals.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the Activity section lists and shows, from plain values.
namespace pelmora::ActivityRows {

enum class Column { time, outcome, subject, memory, rule };
inline constexpr std::array<Column, 5> columns{Column::time, Column::outcome, Column::subject, Column::memory,
                                               Column::rule};

std::string_view title(Column column);
// The cell's text; the time in the named zone, the session's own when empty.
std::string text(const ActivityEntry& entry, Column column, const Locale& locale = userLocale(),
                 const std::string& zone = {});
// What a rule only would have done reads dimmed.
bool dimmed(const ActivityEntry& entry, Column column);

// The entries the filter keeps, in the log's order.
std::vector<ActivityEntry> listed(const std::vector<ActivityEntry>& log, ActivityFilter filter);

// How many entries of the whole log the filter keeps, as its statistics count them.
std::int64_t inLog(const ActivityTotals& totals, ActivityFilter filter);
// What says that the list shows only the newest of them: "Showing the newest 5,000 of 27,628 actions";
// none while it shows every one.
std::optional<std::string> newestOf(std::size_t listed, std::int64_t inLog,
                                    const Locale& locale = userLocale());

struct EmptyState {
    // A freedesktop icon name.
    std::string_view symbol;
    std::string_view title;
    std::string_view description;
    bool operator==(const EmptyState&) const = default;
};

// What shows instead of the table: one state for an empty log whatever the filter, another when the
// filter leaves nothing; none while something is listed.
std::optional<EmptyState> emptyState(const std::vector<ActivityEntry>& log, ActivityFilter filter);

} // namespace pelmora::ActivityRows
