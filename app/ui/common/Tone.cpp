#include "app/ui/common/Tone.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace pelmora {

QColor toneColor(Tone tone, const QPalette& palette) {
    // The signal colours in two shades: deeper on a light window, brighter on a dark one, so that text in
    // them stays readable on either.
    bool dark = palette.color(QPalette::Window).lightness() < 128;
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
        return dark ? QColor(48, 209, 88) : QColor(36, 138, 61);
    case Tone::yellow:
        return dark ? QColor(255, 214, 10) : QColor(160, 120, 0);
    case Tone::red:
        return dark ? QColor(255, 69, 58) : QColor(215, 0, 21);
    case Tone::orange:
        return dark ? QColor(255, 159, 10) : QColor(200, 110, 0);
    case Tone::accent:
        return palette.color(QPalette::Highlight);
    case Tone::gray:
        return dark ? QColor(152, 152, 157) : QColor(110, 110, 115);
    case Tone::purple:
        return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
    }
    return palette.color(QPalette::WindowText);
}

QColor rowToneColor(Tone tone, const QPalette& palette, bool selected) {
    if (!selected)
        return toneColor(tone, palette);
    QColor color = palette.color(QPalette::HighlightedText);
    if (tone == Tone::secondary || tone == Tone::tertiary)
        color.setAlphaF(0.9f);
    return color;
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

double contrast(QColor a, QColor b) {
    // Relative luminance of sRGB.
    auto luminance = [](QColor color) {
        auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
               0.0722 * channel(color.blueF());
    };
    double first = luminance(a);
    double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

} // namespace pelmora
