#include "app/ui/projects/ProjectsLook.h"

#include "app/ui/common/Fonts.h"

#include <QFontDatabase>
#include <QLabel>

namespace pelmora::ProjectsLook {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QFont monospacedCallout(const QFont& base) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont sized = Fonts::callout(base);
    if (sized.pointSizeF() > 0)
        font.setPointSizeF(sized.pointSizeF());
    return font;
}

} // namespace pelmora::ProjectsLook
