#include "app/model/AppModel.h"

namespace pelmora {

void AppModel::recordHistory(const Snapshot& snapshot) {
    setLoadHistory(Histories::nextLoad(m_loadHistory, snapshot));
    setHistory(Histories::nextSeries(std::move(m_history), snapshot));
}

void AppModel::recordMoment(const Snapshot& snapshot) {
    if (!Histories::momentDue(m_moments, snapshot.date))
        return;
    auto moment = Histories::moment(snapshot, *lines(Grouping::apps));
    Histories::append(m_moments, moment);
    emit momentsChanged();
    if (!m_store)
        return;
    // In line with the pruning, which rewrites the file.
    m_saving.append(Written::history, [moment](const Store& store) { return store.append(moment); });
    // A run of weeks would otherwise grow the file until the next start prunes it.
    Date now = snapshot.date;
    constexpr double pruneInterval = 3600;
    if (now - m_historyPruned >= pruneInterval || now < m_historyPruned) {
        m_historyPruned = now;
        m_saving.save(Written::historyPrune, [now](const Store& store) {
            store.removeLeftovers(now);
            return Store::Saved{store.pruneHistory(now), std::nullopt};
        });
    }
}

std::vector<HistoryPoint> AppModel::history(const std::vector<std::int32_t>& pids) const {
    return Histories::merged(m_history, pids);
}

} // namespace pelmora
