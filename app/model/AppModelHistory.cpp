#include "app/model/AppModel.h"

namespace pelmora {

void AppModel::recordHistory(const Snapshot& snapshot) {
    m_lines.record(snapshot);
}

void AppModel::recordMoment(const Snapshot& snapshot) {
    if (!Histories::momentDue(m_machine.moments(), snapshot.date))
        return;
    auto moment = Histories::moment(snapshot, *m_lines.lines(Grouping::apps));
    m_machine.add(moment);
    if (!m_saving.store())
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

} // namespace pelmora
