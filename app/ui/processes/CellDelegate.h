#pragma once

#include "app/ui/common/TextCache.h"

#include <QStyledItemDelegate>

namespace pelmora {

// Paints a table's cells as the style does, but their texts laid out once and then only drawn: a table
// that repaints every visible cell at every sample spends most of its time shaping the same texts again.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    // Draws the cell as the style would, without its text; gives where its text goes and its text.
    QRect paintWithoutText(QPainter* painter, QStyleOptionViewItem& item, QString& text) const;
    // The colour of the cell's text, as the style picks it.
    static QColor textColor(const QStyleOptionViewItem& item);
    static QPalette::ColorGroup colorGroup(const QStyleOptionViewItem& item);
    TextCache& texts() const { return m_texts; }

private:
    mutable TextCache m_texts;
};

} // namespace pelmora
