#include "app/ui/projects/ProjectsLook.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace pelmora::ProjectsLook {

namespace {

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

void setSecondary(QWidget* widget) {
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    setTextColor(widget, color);
}

void setWarning(QWidget* widget) {
    setTextColor(widget, QColor(0xe0, 0x78, 0x10));
}

QFont headline(QFont base) {
    base.setBold(true);
    return base;
}

QFont caption(QFont base) {
    base.setPointSizeF(base.pointSizeF() * 0.85);
    return base;
}

QFont monospacedCallout(const QFont& base) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(base.pointSizeF() * 0.92);
    return font;
}

} // namespace pelmora::ProjectsLook
