#pragma once

#include <QColor>

class QPalette;
class QWidget;

namespace pelmora {

// The colours the views name: text in the primary or secondary style, the signal colours of the
// pressure levels and warnings, the accent and a neutral gray. Pure functions pick a tone; only the
// widget turns it into a colour, from its palette where the tone follows the theme.
enum class Tone { primary, secondary, green, yellow, red, orange, accent, gray };

QColor toneColor(Tone tone, const QPalette& palette);
// Draws the widget's text in the tone, worked out from the palette it inherits.
void setTone(QWidget* widget, Tone tone);

} // namespace pelmora
