#include "app/ui/common/FlowPair.h"

#include <QWidget>

#include <algorithm>

namespace pelmora {

FlowPair::FlowPair(QWidget* parent, QWidget* first, QWidget* second) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    addWidget(first);
    addWidget(second);
}

FlowPair::~FlowPair() {
    for (QLayoutItem* item : m_items)
        delete item;
}

void FlowPair::addItem(QLayoutItem* item) {
    for (QLayoutItem*& slot : m_items)
        if (!slot) {
            slot = item;
            return;
        }
    delete item;
}

int FlowPair::count() const {
    return static_cast<int>(std::count_if(std::begin(m_items), std::end(m_items),
                                          [](const QLayoutItem* item) { return item != nullptr; }));
}

QLayoutItem* FlowPair::itemAt(int index) const {
    return index >= 0 && index < 2 ? m_items[index] : nullptr;
}

QLayoutItem* FlowPair::takeAt(int index) {
    if (index < 0 || index >= 2)
        return nullptr;
    QLayoutItem* taken = m_items[index];
    m_items[index] = nullptr;
    if (index == 0) {
        m_items[0] = m_items[1];
        m_items[1] = nullptr;
    }
    return taken;
}

Qt::Orientations FlowPair::expandingDirections() const {
    return Qt::Horizontal;
}

bool FlowPair::secondShown() const {
    return m_items[1] && !m_items[1]->isEmpty();
}

int FlowPair::innerWidth(int width) const {
    return width - contentsMargins().left() - contentsMargins().right();
}

bool FlowPair::beside(int width) const {
    if (!m_items[0] || !secondShown())
        return true;
    return m_items[0]->minimumSize().width() + std::max(spacing(), 0) + m_items[1]->sizeHint().width() <=
           width;
}

QSize FlowPair::sizeHint() const {
    QSize size;
    if (m_items[0])
        size = m_items[0]->sizeHint();
    if (secondShown()) {
        QSize second = m_items[1]->sizeHint();
        size = QSize(size.width() + std::max(spacing(), 0) + second.width(),
                     std::max(size.height(), second.height()));
    }
    QMargins margins = contentsMargins();
    return size.grownBy(margins);
}

QSize FlowPair::minimumSize() const {
    QSize size;
    if (m_items[0])
        size = m_items[0]->minimumSize();
    // Under the first, the second needs no more than its own width.
    if (secondShown())
        size = size.expandedTo(m_items[1]->minimumSize());
    return size.grownBy(contentsMargins());
}

bool FlowPair::hasHeightForWidth() const {
    return true;
}

int FlowPair::heightForWidth(int width) const {
    int first = m_items[0] ? m_items[0]->sizeHint().height() : 0;
    int inner = innerWidth(width);
    int height = first;
    if (secondShown())
        height = beside(inner) ? std::max(first, m_items[1]->sizeHint().height())
                               : first + secondUnder(inner).height();
    return height + contentsMargins().top() + contentsMargins().bottom();
}

QSize FlowPair::secondUnder(int width) const {
    QSize second = m_items[1]->sizeHint();
    // Narrower than its line, a second that wraps takes more lines rather than lose its end.
    if (second.width() > width && m_items[1]->hasHeightForWidth())
        return QSize(width, m_items[1]->heightForWidth(width));
    return QSize(std::min(second.width(), width), second.height());
}

void FlowPair::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    QRect inner = contentsRect();
    if (!m_items[0])
        return;
    if (!secondShown()) {
        m_items[0]->setGeometry(inner);
        return;
    }
    QSize second = m_items[1]->sizeHint();
    int firstHeight = m_items[0]->sizeHint().height();
    if (beside(inner.width())) {
        // The first takes what the second leaves; the second ends the line.
        int firstWidth = inner.width() - std::max(spacing(), 0) - second.width();
        m_items[0]->setGeometry(QRect(inner.left(), inner.top(), firstWidth, firstHeight));
        m_items[1]->setGeometry(
            QRect(inner.right() + 1 - second.width(), inner.top(), second.width(), second.height()));
        return;
    }
    m_items[0]->setGeometry(QRect(inner.left(), inner.top(), inner.width(), firstHeight));
    m_items[1]->setGeometry(
        QRect(QPoint(inner.left(), inner.top() + firstHeight), secondUnder(inner.width())));
}

} // namespace pelmora
