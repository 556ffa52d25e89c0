#pragma once

#include "app/ui/blocks/MemoryFigures.h"

#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;

namespace pelmora {

class ElidedLabel;
class PressureLabel;

// The two columns of a summary block: labels in the secondary style, values beside them. Rows are
// kept and refilled, so a new sample changes texts and never rebuilds the grid.
class FigureGrid : public QWidget {
    Q_OBJECT

public:
    explicit FigureGrid(QWidget* parent = nullptr);

    void setRows(const std::vector<FigureRow>& rows);
    int rowCount() const { return m_shown; }

    // The widgets of a shown row, for those who check what it says.
    struct Cells {
        PressureLabel* label = nullptr;
        ElidedLabel* value = nullptr;
        QLabel* note = nullptr;
        QWidget* valueCell = nullptr;
    };
    const Cells& cells(int row) const { return m_cells.at(static_cast<std::size_t>(row)); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTones();

    QGridLayout* m_grid;
    std::vector<Cells> m_cells;
    std::vector<FigureRow> m_rows;
    int m_shown = 0;
};

} // namespace pelmora
