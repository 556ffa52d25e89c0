#pragma once

#include "app/ui/common/Tone.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>

#include <algorithm>
#include <utility>
#include <vector>

// Palettes as desktops give them, and how what is drawn on them reads.
namespace pelmora::testing {

// The palette's every role from a few colours.
inline QPalette paletteOf(QColor window, QColor text, QColor base, QColor button, QColor highlight,
                          QColor placeholder) {
    QPalette palette;
    const std::pair<QPalette::ColorRole, QColor> colors[] = {
        {QPalette::Window, window},
        {QPalette::WindowText, text},
        {QPalette::Base, base},
        {QPalette::AlternateBase, base.lightness() < 128 ? base.lighter(120) : base.darker(104)},
        {QPalette::Text, text},
        {QPalette::Button, button},
        {QPalette::ButtonText, text},
        {QPalette::BrightText, Qt::white},
        {QPalette::Light, button.lighter(150)},
        {QPalette::Midlight, button.lighter(125)},
        {QPalette::Mid, button.darker(150)},
        {QPalette::Dark, button.darker(200)},
        {QPalette::Shadow, Qt::black},
        {QPalette::Highlight, highlight},
        {QPalette::HighlightedText, Qt::white},
        {QPalette::PlaceholderText, placeholder},
        {QPalette::ToolTipBase, button},
        {QPalette::ToolTipText, text},
        {QPalette::Link, highlight.lighter(130)},
    };
    for (const auto& [role, color] : colors)
        palette.setColor(role, color);
    return palette;
}

// A dark theme as a desktop gives one: light text on dark grays, a blue highlight.
inline QPalette darkPalette() {
    const QColor text(230, 230, 230);
    QPalette palette = paletteOf(QColor(45, 45, 45), text, QColor(30, 30, 30), QColor(53, 53, 53),
                                 QColor(47, 101, 202), QColor(140, 140, 140));
    palette.setColor(QPalette::AlternateBase, QColor(38, 38, 38));
    palette.setColor(QPalette::Light, QColor(80, 80, 80));
    palette.setColor(QPalette::Midlight, QColor(66, 66, 66));
    palette.setColor(QPalette::Mid, QColor(90, 90, 90));
    palette.setColor(QPalette::Dark, QColor(25, 25, 25));
    palette.setColor(QPalette::ToolTipBase, QColor(60, 60, 60));
    palette.setColor(QPalette::Link, QColor(90, 160, 255));
    return palette;
}

// Adwaita's light theme, whose window is the colour of Xfce's default panel.
inline QPalette lightPalette() {
    return paletteOf(QColor(0xf6, 0xf5, 0xf4), QColor(0x2e, 0x34, 0x36), Qt::white, QColor(0xed, 0xeb, 0xe9),
                     QColor(0x35, 0x84, 0xe4), QColor(0x92, 0x95, 0x95));
}

// The application's palette for as long as it lives; the one before comes back after.
class ApplicationPalette {
public:
    explicit ApplicationPalette(const QPalette& palette) { QApplication::setPalette(palette); }
    ~ApplicationPalette() { QApplication::setPalette(m_before); }
    ApplicationPalette(const ApplicationPalette&) = delete;
    ApplicationPalette& operator=(const ApplicationPalette&) = delete;

private:
    QPalette m_before = QApplication::palette();
};

// The colour seen where a translucent colour lies over an opaque one.
inline QColor over(QColor top, QColor below) {
    double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + below.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + below.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + below.blueF() * (1 - a)));
}

// The pixels of a drawing that are at least three quarters opaque.
inline std::vector<QColor> solidPixels(const QImage& drawing) {
    QImage image = drawing.convertToFormat(QImage::Format_ARGB32);
    std::vector<QColor> solid;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor pixel = image.pixelColor(x, y); pixel.alphaF() >= 0.75f)
                solid.push_back(pixel);
    return solid;
}

// How the body of a drawing reads on a background: the median contrast of its pixels that are at least
// three quarters opaque, laid over the background; 1 when fewer than eight pixels are.
inline double drawnContrast(const QImage& drawing, QColor background) {
    std::vector<double> ratios;
    for (const QColor& pixel : solidPixels(drawing))
        ratios.push_back(contrast(over(pixel, background), background));
    if (ratios.size() < 8)
        return 1;
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    return ratios[ratios.size() / 2];
}

} // namespace pelmora::testing
