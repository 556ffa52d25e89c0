#include "app/ui/common/Tone.h"

#include <QPalette>
#include <QWidget>

namespace pelmora {

QColor toneColor(Tone tone, const QPalette& palette) {
    switch (tone) {
    case Tone::primary:
        return palette.color(QPalette::WindowText);
    case Tone::secondary: {
        QColor color = palette.color(QPalette::WindowText);
        color.setAlphaF(0.6f);
        return color;
    }
    case Tone::tertiary: {
        QColor color = palette.color(QPalette::WindowText);
        color.setAlphaF(0.4f);
        return color;
    }
    case Tone::green:
        return QColor(52, 199, 89);
    case Tone::yellow:
        return QColor(255, 204, 0);
    case Tone::red:
        return QColor(255, 59, 48);
    case Tone::orange:
        return QColor(255, 149, 0);
    case Tone::accent:
        return palette.color(QPalette::Highlight);
    case Tone::gray:
        return QColor(142, 142, 147);
    case Tone::purple:
        return QColor(175, 82, 222);
    }
    return palette.color(QPalette::WindowText);
}

void setTone(QWidget* widget, Tone tone) {
    // From the parent's palette, so that a second tone never builds on the first.
    QWidget* parent = widget->parentWidget();
    QPalette palette = widget->palette();
    QColor color = toneColor(tone, parent ? parent->palette() : palette);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QColor withAlpha(QColor color, float alpha) {
    color.setAlphaF(alpha);
    return color;
}

} // namespace pelmora
