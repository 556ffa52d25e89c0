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
    // Placed and shortened as Qt's item views place and shorten a cell's text: across, to the fraction of
    // a pixel; down, to whole pixels.
    const QStaticText* laid = &laidOut(text, font);
    if (laid->size().width() > area.width())
        laid = &laidOut(QFontMetrics(font).elidedText(text, elide, area.width()), font);
    qreal width = laid->size().width();
    Qt::Alignment across =
        QStyle::visualAlignment(painter.layoutDirection(), alignment) & Qt::AlignHorizontal_Mask;
    qreal x = area.left();
    if (across & Qt::AlignRight)
        x += area.width() - width;
    else if (across & Qt::AlignHCenter)
        x += (area.width() - width) / 2;
    int y = QStyle::alignedRect(Qt::LeftToRight, (alignment & Qt::AlignVertical_Mask) | Qt::AlignLeft,
                                QSize(1, m_height), area)
                .top();
    painter.setFont(font);
    painter.drawStaticText(QPointF(x, y), *laid);
}

} // namespace pelmora
