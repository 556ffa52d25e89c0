#include "app/ui/common/ElidedLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace pelmora {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    if (text == m_full && !this->text().isEmpty())
        return;
    m_full = text;
    setAccessibleName(text);
    elide();
    updateGeometry();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
    m_mode = mode;
    elide();
}

QSize ElidedLabel::minimumSizeHint() const {
    QSize size = QLabel::minimumSizeHint();
    size.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("M…")));
    return size;
}

QSize ElidedLabel::sizeHint() const {
    QSize size = QLabel::sizeHint();
    size.setWidth(fontMetrics().horizontalAdvance(m_full) + 2);
    return size;
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    // One line: line breaks in outside text would otherwise grow the row.
    QString oneLine = m_full;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QLabel::setText(fontMetrics().elidedText(oneLine, m_mode, width()));
}

} // namespace pelmora
