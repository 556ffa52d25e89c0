#include "app/ui/common/TextCache.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace pelmora {

namespace {

// Several screens of cells; the figures that change at every sample replace the oldest all at once.
constexpr qsizetype mostTexts = 2048;

} // namespace

const QStaticText& TextCache::laidOut(const QString& text, const QFont& font) {
    if (font != m_font || m_height == 0) {
        m_texts.clear();
        m_font = font;
        m_height = QFontMetrics(font).height();
    }
    auto found = m_texts.constFind(text);
    if (found != m_texts.constEnd())
        return *found;
    if (m_texts.size() >= mostTexts)
        m_texts.clear();
    QStaticText made(text);
    made.setTextFormat(Qt::PlainText);
    made.setTextWidth(-1);
    made.prepare(QTransform(), font);
    return *m_texts.insert(text, made);
}

int TextCache::width(const QString& text, const QFont& font) {
    return static_cast<int>(std::ceil(laidOut(text, font).size().width()));
}

void TextCache::draw(QPainter& painter, const QRect& area, Qt::Alignment alignment, const QString& text,
                     const QFont& font, Qt::TextElideMode elide) {
    if (text.isEmpty() || area.width() <= 0)
        return;
    const QStaticText* laid = &laidOut(text, font);
    if (std::ceil(laid->size().width()) > area.width())
        laid = &laidOut(QFontMetrics(font).elidedText(text, elide, area.width()), font);
    QSize size(static_cast<int>(std::ceil(laid->size().width())), m_height);
    QRect at = QStyle::alignedRect(painter.layoutDirection(), alignment, size, area);
    painter.setFont(font);
    painter.drawStaticText(at.topLeft(), *laid);
}

} // namespace pelmora
