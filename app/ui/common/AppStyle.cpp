/*
 * Wraps the desktop's style in a proxy that adds three things. Each primitive is drawn by the base
 * style first and then, through drawEdge, given an outline in boundaryColor or
 * accentBoundaryColor. A tool button that opens its menu on click is drawn in three passes: a bare
 * panel, then its label, then a down arrow beside the label. arrowRoom decides both the width
 * sizeFromContents adds and the room drawComplexControl leaves, so size and paint agree. Only the
 * toolbar overflow icons are tinted.
 */
#include "app/ui/common/AppStyle.h"

#include "app/ui/common/AppIcons.h"
#include "app/ui/common/Tone.h"

#include <QApplication>
#include <QGroupBox>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace pelmora {

namespace {

// Fusion's room between a group box's top and its frame, without a title or check box.
constexpr int groupBoxTopMargin = 3;

} // namespace

void AppStyle::install() {
    QStyle* current = QApplication::style();
    // A second call returns here, so the proxy is never wrapped in another proxy that would draw
    // every edge twice.
    if (dynamic_cast<AppStyle*>(current))
        return;
    // The base is a fresh instance of the current style by name, because the old style object goes
    // away once QApplication::setStyle replaces it.
    QApplication::setStyle(new AppStyle(QStyleFactory::create(current->name())));
}

QIcon AppStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    QIcon shape = QProxyStyle::standardIcon(icon, option, widget);
    if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton)
        return AppIcons::tinted(shape);
    return shape;
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    // The base draws first so the added edge lands on top of its fainter one.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    drawEdge(element, option, painter, widget);
}

void AppStyle::drawEdge(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                        const QWidget* widget) const {
    if (!(option->state & State_Enabled))
        return;
    // Both flags are needed: a check box or button focused by a click gets no accent, only one
    // reached by the keyboard.
    bool keyboardFocus = (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
    // Through the middle of the outermost pixels the style draws the edge on.
    QRectF edge = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    qreal radius = 0;
    bool accent = false;
    // Only the five cases below get an edge; default returns without painting.
    switch (element) {
    case PE_IndicatorCheckBox:
        accent = keyboardFocus;
        break;
    case PE_PanelButtonCommand: {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        bool down = option->state & (State_Sunken | State_On);
        // A flat button shows no edge until it is pressed.
        if (button && (button->features & QStyleOptionButton::Flat) && !down)
            return;
        radius = 2;
        // A dialog's default button keeps its accent even without focus.
        accent = keyboardFocus || (button && (button->features & QStyleOptionButton::DefaultButton));
        break;
    }
    case PE_FrameLineEdit:
        radius = 2;
        // Unlike buttons, a line edit is accented on any focus, the mouse's included.
        accent = option->state & State_HasFocus;
        break;
    case PE_Frame:
        // A combo box's open list has the menu's frame.
        if (widget && widget->inherits("QComboBoxPrivateContainer"))
            return;
        break;
    case PE_FrameGroupBox: {
        int top = groupBoxTopMargin;
        const auto* box = qobject_cast<const QGroupBox*>(widget);
        // Without a title or check box, top stays 3 and the edge's top runs at 4.5 below the rect.
        // With a title, for an indicator of 13 and a font of 17, top is 3 + 17 = 20.
        if (!box || box->isCheckable() || !box->title().isEmpty())
            top += std::max(proxy()->pixelMetric(PM_ExclusiveIndicatorHeight, option, widget),
                            option->fontMetrics.height());
        // The frame stands one pixel in from the left and below the margin.
        edge = QRectF(option->rect.adjusted(1, top + 1, 0, 0)).adjusted(0.5, 0.5, -0.5, -0.5);
        radius = 2;
        break;
    }
    default:
        return;
    }
    // Saving and restoring keeps the pen and antialiasing from reaching whatever the base style
    // paints next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(accent ? accentBoundaryColor(option->palette) : boundaryColor(option->palette), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(edge, radius, radius);
    painter->restore();
}

int AppStyle::arrowRoom(const QStyleOption* option, const QWidget* widget) const {
    const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
    // Split buttons, icon-only buttons and text-under-icon buttons keep the base style's own arrow
    // and get no extra room.
    if (!button || !(button->features & QStyleOptionToolButton::HasMenu) ||
        (button->features & QStyleOptionToolButton::MenuButtonPopup) || button->text.isEmpty() ||
        button->toolButtonStyle == Qt::ToolButtonIconOnly ||
        button->toolButtonStyle == Qt::ToolButtonTextUnderIcon)
        return 0;
    return proxy()->pixelMetric(PM_MenuButtonIndicator, option, widget);
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                  QPainter* painter, const QWidget* widget) const {
    int room = control == CC_ToolButton ? arrowRoom(option, widget) : 0;
    if (room == 0) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The cast cannot fail here: arrowRoom returns nonzero only for a tool button option.
    const auto& button = *qstyleoption_cast<const QStyleOptionToolButton*>(option);
    // The base draws the button without its label or corner arrow; the label follows, clear of the arrow
    // drawn after it.
    QStyleOptionToolButton bare = button;
    bare.features &= ~QStyleOptionToolButton::HasMenu;
    bare.text.clear();
    bare.icon = QIcon();
    QProxyStyle::drawComplexControl(control, &bare, painter, widget);

    // As the common style draws a tool button's label: raised only under the pointer, sunken while pressed.
    QStyleOptionToolButton label = button;
    label.features &= ~QStyleOptionToolButton::HasMenu;
    // The label is drawn sunken only while the main part itself is pressed, and raised only under
    // an enabled pointer.
    label.state = button.state & ~State_Sunken;
    if ((label.state & State_AutoRaise) &&
        (!(label.state & State_MouseOver) || !(label.state & State_Enabled)))
        label.state &= ~State_Raised;
    if ((button.state & State_Sunken) && (button.activeSubControls & SC_ToolButton))
        label.state |= State_Sunken;
    int frame = proxy()->pixelMetric(PM_DefaultFrameWidth, option, widget);
    QRect inner = proxy()
                      ->subControlRect(control, option, SC_ToolButton, widget)
                      .adjusted(frame, frame, -frame, -frame);
    // visualRect mirrors the rect in right-to-left layouts, so there the room comes off the left
    // side.
    label.rect = visualRect(button.direction, inner, inner.adjusted(0, 0, -room, 0));
    proxy()->drawControl(CE_ToolButtonLabel, &label, painter, widget);

    QStyleOption arrow = label;
    // For a room of 12 and an inner height of 20, the arrow is a 12 by 12 square. It sits at the
    // right edge, centred at center.y − 6.
    int side = std::min(room, inner.height());
    arrow.rect = visualRect(button.direction, inner,
                            QRect(inner.right() - room + 1, inner.center().y() - side / 2, side, side));
    proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
}

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* widget) const {
    QSize contents = QProxyStyle::sizeFromContents(type, option, size, widget);
    // The same room is added to the width, so the arrow never squeezes the text.
    if (type == CT_ToolButton)
        contents.rwidth() += arrowRoom(option, widget);
    return contents;
}

} // namespace pelmora
