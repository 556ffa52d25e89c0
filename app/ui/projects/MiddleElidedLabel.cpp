#include "app/ui/projects/MiddleElidedLabel.h"

#include <QResizeEvent>

namespace pelmora {

MiddleElidedLabel::MiddleElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void MiddleElidedLabel::setFullText(const QString& text) {
    if (text == m_full)
        return;
    m_full = text;
    setToolTip(text.toHtmlEscaped());
    setAccessibleName(text);
    updateGeometry();
    elide();
}

QSize MiddleElidedLabel::minimumSizeHint() const {
    QSize size = QLabel::minimumSizeHint();
    size.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4);
    return size;
}

QSize MiddleElidedLabel::sizeHint() const {
    QSize size = QLabel::sizeHint();
    size.setWidth(fontMetrics().horizontalAdvance(m_full) + contentsMargins().left() +
                  contentsMargins().right() + 2);
    return size;
}

void MiddleElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void MiddleElidedLabel::elide() {
    int room = contentsRect().width() - 2;
    QString shown = fontMetrics().horizontalAdvance(m_full) <= room
                        ? m_full
                        : fontMetrics().elidedText(m_full, Qt::ElideMiddle, std::max(room, 0));
    if (shown != text())
        setText(shown);
}

} // namespace pelmora
