#include "app/ui/common/Layouts.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace pelmora::Layouts {

namespace {

void activateInnerFirst(QWidget* widget) {
    for (QObject* child : widget->children())
        if (auto* inner = qobject_cast<QWidget*>(child); inner && !inner->isWindow())
            activateInnerFirst(inner);
    if (widget->layout())
        widget->layout()->activate();
}

} // namespace

void settle(QWidget* widget) {
    activateInnerFirst(widget->window());
}

Column centredColumn(QWidget* parent, int maxWidth, int margin, int spacing) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(content);
    column->setMaximumWidth(maxWidth);
    // The column takes up to its widest; what is left over lies on both sides alike.
    row->addStretch(1);
    row->addWidget(column, 1000);
    row->addStretch(1);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(margin, margin, margin, margin);
    stack->setSpacing(spacing);
    scroll->setWidget(content);
    return {scroll, column, stack};
}

void alignFields(const std::vector<QFormLayout*>& forms) {
    std::vector<QWidget*> labels;
    for (QFormLayout* form : forms)
        for (int row = 0; row < form->rowCount(); ++row)
            if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole); item && item->widget())
                labels.push_back(item->widget());
    int widest = 0;
    for (QWidget* label : labels) {
        // Measured afresh: a label's text may have changed since.
        label->setMinimumWidth(0);
        widest = std::max(widest, label->sizeHint().width());
    }
    for (QWidget* label : labels)
        label->setMinimumWidth(widest);
}

} // namespace pelmora::Layouts
