#pragma once

class QWidget;

namespace pelmora::Layouts {

// Lays out the window of the widget from the innermost layouts out, at once: rows that came or went
// resize every block around them now rather than in the queued passes of later events, so that nothing is
// drawn or grabbed squeezed in between.
void settle(QWidget* widget);

} // namespace pelmora::Layouts
