#pragma once

#include <vector>

class QFormLayout;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace pelmora::Layouts {

// Lays out the window of the widget from the innermost layouts out, at once: rows that came or went
// resize every block around them now rather than in the queued passes of later events, so that nothing is
// drawn or grabbed squeezed in between.
void settle(QWidget* widget);

// A page that scrolls vertically with one column of at most maxWidth in its middle, margin all round.
struct Column {
    QScrollArea* scroll;
    QWidget* column;
    QVBoxLayout* stack;
};
Column centredColumn(QWidget* parent, int maxWidth, int margin, int spacing);

// Gives the label columns of forms that stand one under another the width of their widest label, hidden
// rows' labels included, so that all their fields start at one x.
void alignFields(const std::vector<QFormLayout*>& forms);

} // namespace pelmora::Layouts
