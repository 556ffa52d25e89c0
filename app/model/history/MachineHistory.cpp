#include "app/model/history/MachineHistory.h"

namespace pelmora {

MachineHistory::MachineHistory(Saving& saving, const ProcessLines& lines, QObject* parent)
    : QObject(parent), m_saving(saving), m_lines(lines) {}

void MachineHistory::load(const Store& store, Date now) {
    setMoments(store.loadHistory(now));
    m_pruned = now;
}

void MachineHistory::record(const Snapshot& snapshot) {
    if (!Histories::momentDue(m_moments, snapshot.date))
        return;
    auto moment = Histories::moment(snapshot, *m_lines.lines(Grouping::apps));
    add(moment);
    if (!m_saving.store())
        return;
    // In line with the pruning, which rewrites the file.
    m_saving.append(Written::history, [moment](const Store& store) { return store.append(moment); });
    // A run of weeks would otherwise grow the file until the next start prunes it.
    Date now = snapshot.date;
    constexpr double pruneInterval = 3600;
    if (now - m_pruned >= pruneInterval || now < m_pruned) {
        m_pruned = now;
        m_saving.save(Written::historyPrune, [now](const Store& store) {
            store.removeLeftovers(now);
            return Store::Saved{store.pruneHistory(now), std::nullopt};
        });
    }
}

} // namespace pelmora
