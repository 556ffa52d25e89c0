/*
 * Passes the activity operations straight to the activity log; counting by calendar also hands
 * over the latest snapshot's rows.
 */
#include "app/model/AppModel.h"

namespace pelmora {

void AppModel::setActivity(std::vector<ActivityEntry> activity) {
    m_activityLog.set(std::move(activity));
}

void AppModel::clearActivity() {
    m_activityLog.clear();
}

void AppModel::countActivityIn(const Calendar& calendar) {
    m_activityLog.countIn(calendar, m_snapshot.rows);
}

std::optional<ActivityAround> AppModel::activityAround(Date at) {
    return m_activityLog.around(at);
}

} // namespace pelmora
