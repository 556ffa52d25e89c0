#pragma once

#include <QColor>

#include <vector>

class QPalette;
class QWidget;

namespace pelmora {

// The colours the views name: text in the primary, secondary or faintest (tertiary) style, the signal
// colours of the pressure levels and warnings, the accent, a neutral gray and a purple for a third series.
// Pure functions pick a tone; only the widget turns it into a colour, from its palette where the tone follows
// the theme. Text in any tone but the accent reads 4.5 to 1 on the window and on lists: a dimmed tone is
// less translucent, a signal colour nearer the text's, where a theme leaves it short of that.
enum class Tone { primary, secondary, tertiary, green, yellow, red, orange, accent, gray, purple };

QColor toneColor(Tone tone, const QPalette& palette);
// The tone of text on a row of a list: on a selected row every tone is the highlighted text's colour,
// dimmed ones a little fainter, since a signal colour would vanish into the highlight.
QColor rowToneColor(Tone tone, const QPalette& palette, bool selected);
// Draws the widget's text, or a button's, in the tone, worked out from the palette it inherits.
void setTone(QWidget* widget, Tone tone);
// The colour at that opacity.
QColor withAlpha(QColor color, float alpha);
// How far two opaque colours stand apart for reading, from 1 (the same) to 21 (black on white); 3 is the
// least for a symbol, 4.5 for text.
double contrast(QColor a, QColor b);
// The colour blended toward another, a step at a time, until it stands `least` apart from each of the
// grounds; the other colour itself when no blend does.
QColor standingOut(QColor color, QColor toward, const std::vector<QColor>& grounds, double least);
// The fill of a chart's series, and of its mark in the legend: the colour somewhat translucent, more opaque
// where that does not stand 3 to 1 apart from the ground it is drawn on, and blended away from the ground
// where even opaque it does not, so that each series is seen in light and dark themes alike.
QColor seriesFill(QColor color, QColor ground);
// The edge of a control and a frame: the window's colour blended toward the text until it stands 3 to 1
// apart from the window, the base, buttons and their lighter faces, so that it shows in light and dark
// themes alike; on a control with the keyboard focus or the default button, the highlight made to stand
// out as far.
QColor boundaryColor(const QPalette& palette);
QColor accentBoundaryColor(const QPalette& palette);

} // namespace pelmora
