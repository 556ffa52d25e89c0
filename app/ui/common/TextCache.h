#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>

class QPainter;
class QRect;

namespace pelmora {

// Texts drawn again and again in one font, such as the cells of a table that repaints at every sample:
// each is laid out once and then only drawn, where Qt's item painting shapes every cell's text anew each
// time. Holds a bounded number of texts; a change of font starts it afresh.
class TextCache {
public:
    // The whole pixels the text takes in the font: room enough to draw it uncut.
    int width(const QString& text, const QFont& font);
    // Draws the text in the painter's pen within the area, aligned, shortened as `elide` says where it is
    // wider than the area.
    void draw(QPainter& painter, const QRect& area, Qt::Alignment alignment, const QString& text,
              const QFont& font, Qt::TextElideMode elide);

private:
    const QStaticText& laidOut(const QString& text, const QFont& font);

    QFont m_font;
    int m_height = 0;
    QHash<QString, QStaticText> m_texts;
};

} // namespace pelmora
