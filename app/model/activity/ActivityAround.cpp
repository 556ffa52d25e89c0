#include "app/model/activity/ActivityAround.h"

#include <algorithm>

namespace pelmora {

namespace {

constexpr double before = 900;
constexpr double after = 60;

} // namespace

bool ActivityAround::holds(Date at, Date date) {
    return date > at - before && date <= at + after;
}

bool ActivityAround::precedes(Date at, Date date) {
    return date <= at - before;
}

ActivityAround ActivityAround::of(const std::vector<ActivityEntry>& newestFirst, Date at) {
    ActivityAround around;
    for (const auto& entry : newestFirst)
        if (holds(at, entry.date)) {
            if (around.newest.size() < rows)
                around.newest.push_back(entry);
            ++around.count;
        }
    return around;
}

void ActivityAround::addNewest(const ActivityEntry& entry) {
    newest.insert(newest.begin(), entry);
    if (newest.size() > rows)
        newest.pop_back();
    ++count;
}

void ActivityAround::addNewer(const ActivityAround& later) {
    newest.insert(newest.begin(), later.newest.begin(), later.newest.end());
    newest.resize(std::min(newest.size(), rows));
    count += later.count;
}

} // namespace pelmora
