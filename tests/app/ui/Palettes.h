#pragma once

#include "app/ui/common/Tone.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

#include <algorithm>
#include <optional>
#include <string>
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

// Where a control's edge is drawn, in its own coordinates: a check box's box, a button, a field, a picker,
// a group box's or a view's frame. None for what draws no edge of its own: flat and raised-on-hover
// buttons, a segment after the first (its neighbour stands beside it) and frameless widgets.
inline std::optional<QRect> edgeOf(QWidget* widget) {
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(box);
        return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    }
    QString segment = widget->property("segment").toString();
    if (segment == "middle" || segment == "last")
        return std::nullopt;
    if (auto* button = qobject_cast<QPushButton*>(widget))
        return button->isFlat() ? std::nullopt : std::optional(button->rect());
    if (auto* button = qobject_cast<QToolButton*>(widget))
        return button->autoRaise() ? std::nullopt : std::optional(button->rect());
    if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        if (!field->hasFrame() || qobject_cast<QComboBox*>(field->parentWidget()) ||
            qobject_cast<QAbstractSpinBox*>(field->parentWidget()))
            return std::nullopt;
        return field->rect();
    }
    if (qobject_cast<QComboBox*>(widget) || qobject_cast<QGroupBox*>(widget))
        return widget->rect();
    if (auto* frame = qobject_cast<QFrame*>(widget);
        frame && frame->frameWidth() > 0 && frame->frameShape() == QFrame::StyledPanel)
        return frame->rect();
    return std::nullopt;
}

// The controls of the window whose edge, as drawn, stands out from what is around it by less than 3 to 1,
// the least for a boundary to be seen. Each is read on its leading edge half-way down: the strongest of
// the pixels the edge may lie on against the pixel two to the left of it.
inline std::vector<std::string> faintEdges(QWidget* window) {
    QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<std::string> faint;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || !widget->isEnabled() || widget->window() != window)
            continue;
        auto edge = edgeOf(widget);
        if (!edge)
            continue;
        QPoint at(edge->left(), edge->center().y());
        if (!widget->visibleRegion().contains(at))
            continue;
        QPoint inWindow = widget->mapTo(window, at);
        if (inWindow.x() < 2 || !picture.rect().contains(inWindow + QPoint(2, 0)))
            continue;
        QColor outside = picture.pixelColor(inWindow - QPoint(2, 0));
        double strongest = 1;
        for (int x = 0; x <= 2; ++x)
            strongest = std::max(strongest, contrast(picture.pixelColor(inWindow + QPoint(x, 0)), outside));
        if (strongest < 3) {
            std::string name = widget->metaObject()->className();
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                name += " \"" + button->text().toStdString() + "\"";
            else if (!widget->objectName().isEmpty())
                name += "#" + widget->objectName().toStdString();
            faint.push_back(name + " at " + std::to_string(inWindow.x()) + "," +
                            std::to_string(inWindow.y()) + " against " + outside.name().toStdString() + ": " +
                            std::to_string(strongest));
        }
    }
    return faint;
}

} // namespace pelmora::testing
