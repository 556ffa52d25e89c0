#include "app/ui/processes/CellDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace pelmora {

QRect CellDelegate::paintWithoutText(QPainter* painter, QStyleOptionViewItem& item, QString& text) const {
    text = item.text;
    item.text.clear();
    const QWidget* widget = item.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Without its text the style draws on a cell with no icon, no brush of its own and no focus only the
    // highlight of a selected one: most cells of a table, where asking the style costs as much again as
    // the text.
    bool bare =
        !(item.state & (QStyle::State_HasFocus | QStyle::State_MouseOver)) &&
        item.backgroundBrush.style() == Qt::NoBrush &&
        !(item.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator));
    if (!bare)
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    else if (item.state & QStyle::State_Selected)
        painter->fillRect(item.rect, item.palette.brush(colorGroup(item), QPalette::Highlight));
    // Where the style puts a cell's text: beside its icon, in from the focus frame.
    QRect area =
        item.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator)
            ? style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget)
            : item.rect;
    int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    return area.adjusted(margin, 0, -margin, 0);
}

QPalette::ColorGroup CellDelegate::colorGroup(const QStyleOptionViewItem& item) {
    QPalette::ColorGroup group = item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(item.state & QStyle::State_Active))
        group = QPalette::Inactive;
    return group;
}

QColor CellDelegate::textColor(const QStyleOptionViewItem& item) {
    return item.palette.color(
        colorGroup(item), item.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
}

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    QString text;
    QRect area = paintWithoutText(painter, item, text);
    painter->save();
    painter->setPen(textColor(item));
    m_texts.draw(*painter, area, item.displayAlignment, text, item.font, item.textElideMode);
    painter->restore();
}

} // namespace pelmora
