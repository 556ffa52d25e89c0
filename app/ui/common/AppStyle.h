#pragma once

#include <QProxyStyle>

namespace pelmora {

// The style the application draws its controls in: the one the desktop chose, with two mends.
// - Every edge of a control and every frame stands 3 to 1 apart from what is around it (boundaryColor):
//   the usual styles derive their outlines from the window's colour, and in a dark theme they all but
//   vanish. A disabled control keeps the style's fainter edge.
// - A tool button with text that opens its menu at once shows its arrow after the text, centred on it,
//   instead of in its lower corner under the text.
// - A toolbar's overflow button draws its arrows in the text's colour, not in a fixed dark gray that a dark
//   theme hides.
// The edges are drawn over the base style's, in the shapes Qt's Fusion style gives its controls.
class AppStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // Puts it over the style the application runs with, once.
    static void install();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    void drawEdge(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                  const QWidget* widget) const;
    // The room the arrow after a tool button's text takes; 0 for a button that shows none there.
    int arrowRoom(const QStyleOption* option, const QWidget* widget) const;
};

} // namespace pelmora
