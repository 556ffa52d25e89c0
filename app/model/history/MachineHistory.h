#pragma once

#include "app/model/Changed.h"
#include "app/model/history/Histories.h"
#include "app/model/processes/ProcessLines.h"
#include "app/model/sampling/Snapshot.h"
#include "app/model/storage/Saving.h"
#include "core/history/Moment.h"

#include <QObject>

#include <cstdint>
#include <optional>
#include <vector>

namespace pelmora {

// The machine's memory over time, as the History section and the memory blocks show it: the per-minute
// moments of the last day, how fast swap grows and whether memory is tight. The tick sets it; each
// change is told once. The moments are kept in history.jsonl.
class MachineHistory : public QObject {
    Q_OBJECT

public:
    // The moments are made of the lines' apps.
    MachineHistory(Saving& saving, const ProcessLines& lines, QObject* parent = nullptr);

    // Oldest first. Bound: a day of moments, one every 55 s at most.
    const std::vector<Moment>& moments() const { return m_moments; }
    // Bytes swap grew by, and bytes read back from it, over the look-back window.
    std::optional<std::int64_t> swapGrowth() const { return m_swapGrowth; }
    std::optional<std::uint64_t> readBack() const { return m_readBack; }
    bool memoryTight() const { return m_memoryTight; }

    void setMoments(std::vector<Moment> moments) {
        if (replace(m_moments, std::move(moments)))
            emit momentsChanged();
    }
    // Adds the moment, dropping those older than a day.
    void add(const Moment& moment) {
        Histories::append(m_moments, moment);
        emit momentsChanged();
    }
    // The moments the store holds, pruned to a day at `now`.
    void load(const Store& store, Date now);
    // Adds the snapshot's moment when one is due, and saves it.
    void record(const Snapshot& snapshot);
    void setSwapGrowth(std::optional<std::int64_t> growth) {
        if (replace(m_swapGrowth, growth))
            emit swapGrowthChanged();
    }
    void setReadBack(std::optional<std::uint64_t> readBack) {
        if (replace(m_readBack, readBack))
            emit readBackChanged();
    }
    void setMemoryTight(bool tight) {
        if (replace(m_memoryTight, tight))
            emit memoryTightChanged();
    }

signals:
    void momentsChanged();
    void swapGrowthChanged();
    void readBackChanged();
    void memoryTightChanged();

private:
    Saving& m_saving;
    const ProcessLines& m_lines;
    std::vector<Moment> m_moments;
    std::optional<std::int64_t> m_swapGrowth;
    std::optional<std::uint64_t> m_readBack;
    bool m_memoryTight = false;
    // When the history file was last pruned to a day.
    Date m_pruned = Date::distantPast();
};

} // namespace pelmora
