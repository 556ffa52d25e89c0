#pragma once

#include <QColor>

class QPalette;
class QWidget;

namespace pelmora {

// The colours the views name: text in the primary, secondary or faintest (tertiary) style, the signal
// colours of the pressure levels and warnings, the accent, a neutral gray and a purple for a third series.
// Pure functions pick a tone; only the widget turns it into a colour, from its palette where the tone follows
// the theme.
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

} // namespace pelmora
