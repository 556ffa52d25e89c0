#include "app/ui/common/Fonts.h"

namespace pelmora::Fonts {

QFont headline(const QFont& base) {
    QFont font = base;
    font.setBold(true);
    return font;
}

QFont callout(const QFont& base) {
    QFont font = base;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() - 1);
    else if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

} // namespace pelmora::Fonts
