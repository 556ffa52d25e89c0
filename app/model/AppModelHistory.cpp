#include "app/model/AppModel.h"

namespace pelmora {

void AppModel::recordHistory(const Snapshot& snapshot) {
    setLoadHistory(Histories::nextLoad(m_loadHistory, snapshot));
    setHistory(Histories::nextSeries(m_history, snapshot));
}

void AppModel::recordMoment(const Snapshot& snapshot) {
    if (!Histories::momentDue(m_moments, snapshot.date))
        return;
    auto moment = Histories::moment(snapshot, *lines(Grouping::apps));
    setMoments(Histories::appended(m_moments, moment));
    if (m_store)
        m_store->append(moment);
}

std::vector<HistoryPoint> AppModel::history(const std::vector<std::int32_t>& pids) const {
    return Histories::merged(m_history, pids);
}

} // namespace pelmora
