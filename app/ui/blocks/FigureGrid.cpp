/*
 * Lays figure rows out as a two-column grid: a label with an optional colour mark, and a value
 * cell holding an elided figure and an optional note that wraps under it. Cells are made only as
 * more rows are needed and are then kept; rows beyond the current count are hidden rather than
 * deleted, so a shorter list followed by a longer one reuses the same widgets. m_rows keeps the
 * last rows so that applyTones can reapply their tones after a palette change.
 */
#include "app/ui/blocks/FigureGrid.h"

#include "app/ui/blocks/PressureLabel.h"
#include "app/ui/common/ElidedLabel.h"
#include "app/ui/common/FlowPair.h"
#include "app/ui/common/Layouts.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/WidestFigures.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>

namespace pelmora {

FigureGrid::FigureGrid(QWidget* parent) : QWidget(parent), m_grid(new QGridLayout(this)) {
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(2);
    // The value column takes all the spare width.
    m_grid->setColumnStretch(1, 1);
}

void FigureGrid::setRows(const std::vector<FigureRow>& rows) {
    // Only ever grows; the cells at index i sit in grid row i.
    while (m_cells.size() < rows.size()) {
        int row = static_cast<int>(m_cells.size());
        Cells cells;
        cells.label = new PressureLabel(PressureLabel::Mark::square, this);
        cells.valueCell = new QWidget(this);
        cells.value = new ElidedLabel(cells.valueCell);
        cells.note = plainLabel({}, cells.valueCell);
        // A note that does not fit beside its figure goes under it.
        auto* line = new FlowPair(cells.valueCell, cells.value, cells.note);
        line->setSpacing(4);
        m_grid->addWidget(cells.label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        m_grid->addWidget(cells.valueCell, row, 1);
        m_cells.push_back(cells);
    }
    // Compared before m_shown is overwritten; a changed count is what makes the layout settle at
    // the end.
    bool countChanged = m_shown != static_cast<int>(rows.size());
    m_rows = rows;
    m_shown = static_cast<int>(rows.size());
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        const Cells& cells = m_cells[i];
        bool shown = i < rows.size();
        cells.label->setVisible(shown);
        cells.valueCell->setVisible(shown);
        if (!shown)
            continue;
        const FigureRow& row = rows[i];
        cells.label->setText(qs(row.label));
        // Only a legend shows its mark.
        cells.label->setMarkShown(row.square.has_value());
        // A legend's mark is the fill of its series.
        if (row.square)
            cells.label->setColor(
                seriesFill(toneColor(*row.square, palette()), palette().color(QPalette::Window)));
        cells.value->setFullText(qs(row.value));
        // A minimum width from the widest figure this row can show keeps the column from jumping
        // as values change; zero when no widest figures are given.
        cells.value->setMinimumWidth(
            row.widest.empty() ? 0 : WidestFigures::width(row.widest, cells.value->font()));
        cells.note->setText(row.note ? qs(*row.note) : QString());
        cells.note->setVisible(row.note.has_value());
        QString help = plainToolTip(row.help);
        setToolTipOf(cells.label, help);
        setToolTipOf(cells.valueCell, help);
        // The figure's tooltip prefers its own help and falls back to the row's.
        setToolTipOf(cells.value, row.valueHelp.empty() ? help : plainToolTip(row.valueHelp));
        setToolTipOf(cells.note, help);
        // Read as "label: value", with ", note" added when there is a note.
        QString name = qs(row.label) + QStringLiteral(": ") + qs(row.value);
        if (row.note)
            name += QStringLiteral(", ") + qs(*row.note);
        // Set only when the text differs, so refreshes with the same figures leave the accessible
        // name untouched.
        if (cells.valueCell->accessibleName() != name)
            cells.valueCell->setAccessibleName(name);
    }
    applyTones();
    // Layouts::settle runs only when rows appeared or went away and the grid is on screen.
    if (countChanged && isVisible())
        Layouts::settle(this);
}

void FigureGrid::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_rows.empty())
        applyTones();
}

void FigureGrid::applyTones() {
    // Bounded by both sizes, so it never reads past either the rows or the cells.
    for (std::size_t i = 0; i < m_rows.size() && i < m_cells.size(); ++i) {
        setTone(m_cells[i].label->title(), Tone::secondary);
        setTone(m_cells[i].value, m_rows[i].valueTone);
        setTone(m_cells[i].note, m_rows[i].noteTone);
    }
}

} // namespace pelmora
