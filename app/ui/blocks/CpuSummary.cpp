/*
 * Shows the CPU block from ProcessLines. refresh reads the snapshot and the load history,
 * recomputes CpuFigures and pushes its text, accessible strings and rows into the load label,
 * chart view and figure grid, along with chart colours taken from the palette. It runs at
 * construction and on palette changes. RefreshOnShow runs it when the snapshot or history changes
 * or setBusiest names a different line.
 */
#include "app/ui/blocks/CpuSummary.h"

#include "app/model/processes/ProcessLines.h"
#include "app/ui/blocks/FigureGrid.h"
#include "app/ui/charts/ChartView.h"
#include "app/ui/common/Fonts.h"
#include "app/ui/common/PlainText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pelmora {

CpuSummary::CpuSummary(const ProcessLines& lines, QWidget* parent)
    : QWidget(parent), m_lines(lines), m_load(plainLabel({}, this)), m_chart(new charts::ChartView(this)),
      m_grid(new FigureGrid(this)) {
    auto* title = new QLabel(QStringLiteral("CPU"), this);
    title->setFont(Fonts::headline(font()));
    m_load->setFont(Fonts::callout(font()));
    m_grid->setFont(Fonts::callout(font()));
    m_chart->setFixedHeight(40);
    m_chart->setMinimumWidth(40);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    // Baseline alignment keeps the headline and the smaller load text on one baseline, despite
    // their different fonts.
    header->addWidget(title, 0, Qt::AlignBaseline);
    header->addStretch(1);
    header->addWidget(m_load, 0, Qt::AlignBaseline);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addLayout(header);
    layout->addWidget(m_chart);
    layout->addWidget(m_grid);

    m_shown.follow(&m_lines, &ProcessLines::snapshotChanged);
    m_shown.follow(&m_lines, &ProcessLines::loadHistoryChanged);
    refresh();
}

void CpuSummary::setBusiest(std::optional<BusiestLine> busiest) {
    // Two empty values count as the same, and an unchanged title and share count as the same, so
    // repeated calls with the same line cause no refresh.
    bool same = busiest.has_value() == m_busiest.has_value() &&
                (!busiest || (busiest->title == m_busiest->title && busiest->cpu == m_busiest->cpu));
    m_busiest = std::move(busiest);
    if (!same)
        m_shown.changed();
}

void CpuSummary::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Every colour of the chart and of the legend marks comes from the palette, so a palette
    // change must recompute them.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void CpuSummary::refresh() {
    const Snapshot& snapshot = m_lines.snapshot();
    const auto& points = m_lines.loadHistory();
    m_figures = CpuFigures::of(snapshot.cpu, snapshot.date, points, m_busiest);
    m_load->setText(QString::fromStdString(m_figures.loadText));

    // As the legend's marks show them.
    QColor ground = palette().color(QPalette::Window);
    QColor efficiency = seriesFill(toneColor(Tone::gray, palette()), ground);
    QColor performance = seriesFill(toneColor(Tone::accent, palette()), ground);
    QColor grid = palette().color(QPalette::WindowText);
    // The grid is the text colour at a tenth of its opacity.
    grid.setAlphaF(0.1f);
    // The chart is still built while hidden, so it is up to date when a later sample shows it.
    m_chart->setVisible(m_figures.showsChart);
    m_chart->setChart(m_figures.chart(points, efficiency, performance, grid, ground));
    m_chart->setAccessibleName(QString::fromStdString(m_figures.chartAccessibleName));
    m_chart->setAccessibleDescription(QString::fromStdString(m_figures.chartAccessibleValue));
    m_chart->setToolTip(plainToolTip(m_figures.chartHelp));
    m_grid->setRows(m_figures.rows);
}

} // namespace pelmora
