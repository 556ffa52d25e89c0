#pragma once

#include <QFont>

namespace pelmora::Fonts {

// A block's title: the base font in bold.
QFont headline(const QFont& base);
// Figures and small print: one point below the base font.
QFont callout(const QFont& base);

} // namespace pelmora::Fonts
