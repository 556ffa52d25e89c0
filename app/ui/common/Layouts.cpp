#include "app/ui/common/Layouts.h"

#include <QLayout>
#include <QWidget>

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

} // namespace pelmora::Layouts
