#pragma once

#include "app/ui/blocks/MemoryFigures.h"
#include "app/ui/common/RefreshOnShow.h"

#include <QWidget>

class QLabel;

namespace pelmora {

class MachineHistory;
class ProcessLines;
class FigureGrid;
class PressureLabel;
namespace charts {
class CapacityGauge;
}

// The memory block: pressure, a gauge of used memory and the figures of the latest sample. It follows
// the model while it is shown and catches up once when it is shown again.
class MemorySummary : public QWidget {
    Q_OBJECT

public:
    MemorySummary(const ProcessLines& lines, const MachineHistory& machine, QWidget* parent = nullptr);

    // What the block shows now.
    const MemoryFigures& figures() const { return m_figures; }
    PressureLabel* pressureLabel() const { return m_pressure; }
    charts::CapacityGauge* gauge() const { return m_gauge; }
    FigureGrid* grid() const { return m_grid; }

public slots:
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    const ProcessLines& m_lines;
    const MachineHistory& m_machine;
    PressureLabel* m_pressure;
    charts::CapacityGauge* m_gauge;
    FigureGrid* m_grid;
    MemoryFigures m_figures;
    RefreshOnShow m_shown{this, [this] { refresh(); }};
};

} // namespace pelmora
