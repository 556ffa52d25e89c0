#include "app/ui/common/Tone.h"

#include <QPalette>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace pelmora {

namespace {

// What a button's title stands on: its colour, and its face, which styles draw up to nearly half as light
// again in a dark theme.
std::vector<QColor> faces(const QPalette& palette) {
    QColor button = palette.color(QPalette::Button);
    return {button, button.lighter(145)};
}

// What a control's edge stands between: the window around it, and inside it the base of a field or a
// button's face.
std::vector<QColor> grounds(const QPalette& palette) {
    std::vector<QColor> all = faces(palette);
    all.push_back(palette.color(QPalette::Window));
    all.push_back(palette.color(QPalette::Base));
    return all;
}

// The colour seen where the colour at that opacity lies over the ground.
QColor seenOver(QColor color, float alpha, QColor ground) {
    return QColor::fromRgbF(color.redF() * alpha + ground.redF() * (1 - alpha),
                            color.greenF() * alpha + ground.greenF() * (1 - alpha),
                            color.blueF() * alpha + ground.blueF() * (1 - alpha));
}

// What text in a tone is read on: the window, and the base of lists and fields with their alternate rows.
std::vector<QColor> textGrounds(const QPalette& palette) {
    return {palette.color(QPalette::Window), palette.color(QPalette::Base),
            palette.color(QPalette::AlternateBase)};
}

// The least text reads at.
constexpr double textContrast = 4.5;

// The text's colour, as translucent as `alpha` where that reads on every ground, more opaque where not.
QColor dimmedText(const QPalette& palette, float alpha) {
    QColor text = palette.color(QPalette::WindowText);
    auto grounds = textGrounds(palette);
    for (; alpha < 1; alpha += 0.02f)
        if (std::all_of(grounds.begin(), grounds.end(), [&](QColor ground) {
                return contrast(seenOver(text, alpha, ground), ground) >= textContrast;
            }))
            return withAlpha(text, alpha);
    return text;
}

QColor toneShade(Tone tone, const QPalette& palette) {
    // The signal colours in two shades, deeper on a light window and brighter on a dark one, brought
    // toward the text's colour where a theme's grounds leave them short of reading as text.
    bool dark = palette.color(QPalette::Window).lightness() < 128;
    auto signal = [&](QColor onDark, QColor onLight) {
        return standingOut(dark ? onDark : onLight, palette.color(QPalette::WindowText), textGrounds(palette),
                           textContrast);
    };
    switch (tone) {
    case Tone::primary:
        return palette.color(QPalette::WindowText);
    case Tone::secondary:
        return dimmedText(palette, 0.6f);
    case Tone::tertiary:
        return dimmedText(palette, 0.4f);
    case Tone::green:
        return signal(QColor(48, 209, 88), QColor(36, 138, 61));
    case Tone::yellow:
        return signal(QColor(255, 214, 10), QColor(160, 120, 0));
    case Tone::red:
        return signal(QColor(255, 69, 58), QColor(215, 0, 21));
    case Tone::orange:
        return signal(QColor(255, 159, 10), QColor(200, 110, 0));
    case Tone::accent:
        return palette.color(QPalette::Highlight);
    case Tone::gray:
        return signal(QColor(152, 152, 157), QColor(110, 110, 115));
    case Tone::purple:
        return signal(QColor(191, 90, 242), QColor(175, 82, 222));
    }
    return palette.color(QPalette::WindowText);
}

} // namespace

QColor toneColor(Tone tone, const QPalette& palette) {
    // Worked out once for each theme: tables ask for a tone for every cell they paint.
    using Key = std::array<QRgb, 6>;
    static std::map<Key, QColor> known;
    Key key{static_cast<QRgb>(tone),
            palette.color(QPalette::WindowText).rgba(),
            palette.color(QPalette::Window).rgba(),
            palette.color(QPalette::Base).rgba(),
            palette.color(QPalette::AlternateBase).rgba(),
            palette.color(QPalette::Highlight).rgba()};
    auto found = known.find(key);
    if (found != known.end())
        return found->second;
    if (known.size() > 256)
        known.clear();
    return known.emplace(key, toneShade(tone, palette)).first->second;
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
    const QPalette& inherited = parent ? parent->palette() : palette;
    QColor color = toneColor(tone, inherited);
    palette.setColor(QPalette::WindowText, color);
    // A button's title stands on its face, which a dark theme draws lighter than the window: a signal
    // colour is brought toward the text's until it reads there as text does.
    auto* button = qobject_cast<QPushButton*>(widget);
    if (button && !button->isFlat() && color.alpha() == 255)
        color = standingOut(color, inherited.color(QPalette::ButtonText), faces(inherited), 4.5);
    palette.setColor(QPalette::ButtonText, color);
    // Tones are given again at every sample; a palette set already and unchanged is left alone.
    if (widget->testAttribute(Qt::WA_SetPalette) && widget->palette() == palette)
        return;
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

QColor standingOut(QColor color, QColor toward, const std::vector<QColor>& grounds, double least) {
    constexpr int steps = 50;
    for (int step = 0; step <= steps; ++step) {
        float part = static_cast<float>(step) / steps;
        QColor blend = QColor::fromRgbF(color.redF() + (toward.redF() - color.redF()) * part,
                                        color.greenF() + (toward.greenF() - color.greenF()) * part,
                                        color.blueF() + (toward.blueF() - color.blueF()) * part);
        if (std::all_of(grounds.begin(), grounds.end(),
                        [&](QColor ground) { return contrast(blend, ground) >= least; }))
            return blend;
    }
    return toward;
}

QColor seriesFill(QColor color, QColor ground) {
    // A little over 3, so that what is drawn, rounded to whole steps of each channel, is not under it.
    constexpr double least = 3.1;
    constexpr int steps = 8;
    constexpr float translucent = 0.6f;
    for (int step = 0; step <= steps; ++step) {
        float alpha = translucent + (1 - translucent) * static_cast<float>(step) / steps;
        if (contrast(seenOver(color, alpha, ground), ground) >= least)
            return withAlpha(color, alpha);
    }
    QColor away = ground.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
    return standingOut(withAlpha(color, 1), away, {ground}, least);
}

// Toward the text of fields, which a tone given to a control leaves as it is.
QColor boundaryColor(const QPalette& palette) {
    return standingOut(palette.color(QPalette::Window), palette.color(QPalette::Text), grounds(palette), 3);
}

QColor accentBoundaryColor(const QPalette& palette) {
    return standingOut(palette.color(QPalette::Highlight), palette.color(QPalette::Text), grounds(palette),
                       3);
}

} // namespace pelmora
