#pragma once

#include "core/store/ActivityEntry.h"
#include "core/store/Date.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelmora {

// The rule actions logged around a moment of the history: from 15 minutes before it (left out) to a
// minute after (included). However many there are, it keeps the newest few and their number.
struct ActivityAround {
    static constexpr std::size_t rows = 8;

    // The newest of them, newest first, at most `rows`.
    std::vector<ActivityEntry> newest;
    // How many there are in all.
    std::int64_t count = 0;

    // Whether an entry of that date is around the moment `at`, and whether it is older than all that are.
    static bool holds(Date at, Date date);
    static bool precedes(Date at, Date date);
    // Those of a list, newest first.
    static ActivityAround of(const std::vector<ActivityEntry>& newestFirst, Date at);

    // Counts an entry newer than those counted so far.
    void addNewest(const ActivityEntry& entry);
    // Counts those of `later`, all newer than those counted here.
    void addNewer(const ActivityAround& later);

    bool operator==(const ActivityAround&) const = default;
};

} // namespace pelmora
