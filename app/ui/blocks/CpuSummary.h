#pragma once

#include "app/ui/blocks/CpuFigures.h"
#include "app/ui/common/RefreshOnShow.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace pelmora {

class ProcessLines;
class FigureGrid;
namespace charts {
class ChartView;
}

// The CPU block: busy cores now, the last hour as a small chart and the figures beside it. The caller
// may name the busiest line; without one the block never shows that row. Follows the model while shown.
class CpuSummary : public QWidget {
    Q_OBJECT

public:
    explicit CpuSummary(const ProcessLines& lines, QWidget* parent = nullptr);

    void setBusiest(std::optional<BusiestLine> busiest);

    const CpuFigures& figures() const { return m_figures; }
    QLabel* loadLabel() const { return m_load; }
    charts::ChartView* chart() const { return m_chart; }
    FigureGrid* grid() const { return m_grid; }

public slots:
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    const ProcessLines& m_lines;
    std::optional<BusiestLine> m_busiest;
    QLabel* m_load;
    charts::ChartView* m_chart;
    FigureGrid* m_grid;
    CpuFigures m_figures;
    RefreshOnShow m_shown{this, [this] { refresh(); }};
};

} // namespace pelmora
