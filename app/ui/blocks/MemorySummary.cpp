/*
 * Builds the memory block from a pressure label, a gauge and a figure grid, and fills them from
 * the model. refresh gathers the latest snapshot's memory and the machine history's swap figures
 * into a MemoryState. It works out MemoryFigures from that state and pushes the texts, one tint
 * and the gauge value into the three widgets. The figures are also kept in m_figures, so figures()
 * returns what the widgets show.
 */
#include "app/ui/blocks/MemorySummary.h"

#include "app/model/history/MachineHistory.h"
#include "app/model/processes/ProcessLines.h"
#include "app/ui/blocks/FigureGrid.h"
#include "app/ui/blocks/PressureLabel.h"
#include "app/ui/charts/CapacityGauge.h"
#include "app/ui/common/Fonts.h"
#include "app/ui/common/PlainText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pelmora {

// The two models are held by reference, so they must outlive this block.
MemorySummary::MemorySummary(const ProcessLines& lines, const MachineHistory& machine, QWidget* parent)
    : QWidget(parent), m_lines(lines), m_machine(machine),
      m_pressure(new PressureLabel(PressureLabel::Mark::dot, this)), m_gauge(new charts::CapacityGauge(this)),
      m_grid(new FigureGrid(this)) {
    auto* title = new QLabel(QStringLiteral("Memory"), this);
    title->setFont(Fonts::headline(font()));
    m_pressure->setFont(Fonts::callout(font()));
    m_grid->setFont(Fonts::callout(font()));

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(title, 0, Qt::AlignBaseline);
    header->addStretch(1);
    header->addWidget(m_pressure, 0, Qt::AlignVCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addLayout(header);
    layout->addWidget(m_gauge);
    layout->addWidget(m_grid);

    // Every source that refresh reads is handed to m_shown, which was built with refresh as its
    // callback.
    m_shown.follow(&m_lines, &ProcessLines::snapshotChanged);
    for (auto signal : {&MachineHistory::swapGrowthChanged, &MachineHistory::readBackChanged,
                        &MachineHistory::memoryTightChanged})
        m_shown.follow(&m_machine, signal);
    // Filled once at construction, so the widgets never show empty before the first signal
    // arrives.
    refresh();
}

void MemorySummary::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Tones become colours through palette() in refresh, so a palette change must recompute the
    // tint of the mark and the gauge.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void MemorySummary::refresh() {
    MemoryState state{m_lines.snapshot().memory, m_machine.swapGrowth(), m_machine.readBack(),
                      m_machine.memoryTight()};
    m_figures = MemoryFigures::of(state);
    // One colour serves both the pressure mark and the gauge fill, so the two always agree.
    QColor tint = toneColor(m_figures.pressureTone, palette());
    m_pressure->setText(QString::fromStdString(m_figures.pressureTitle));
    m_pressure->setColor(tint);
    m_pressure->setToolTip(plainToolTip(m_figures.pressureHelp));
    m_gauge->setValue(m_figures.gaugeValue, m_figures.gaugeRange);
    m_gauge->setTint(tint);
    m_gauge->setAccessibleName(QString::fromStdString(m_figures.gaugeAccessibleName));
    m_gauge->setAccessibleDescription(QString::fromStdString(m_figures.gaugeAccessibleValue));
    m_grid->setRows(m_figures.rows);
}

} // namespace pelmora
