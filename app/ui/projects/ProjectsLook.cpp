#include "app/ui/projects/ProjectsLook.h"

#include "app/ui/common/Fonts.h"

#include <QFontDatabase>

namespace pelmora::ProjectsLook {

QFont monospacedCallout(const QFont& base) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont sized = Fonts::callout(base);
    if (sized.pointSizeF() > 0)
        font.setPointSizeF(sized.pointSizeF());
    return font;
}

} // namespace pelmora::ProjectsLook
