#include "app/ui/common/RefreshOnShow.h"

#include <QEvent>
#include <QWidget>

namespace pelmora {

RefreshOnShow::RefreshOnShow(QWidget* view, std::function<void()> refresh)
    : m_view(view), m_refresh(std::move(refresh)) {
    view->installEventFilter(this);
}

void RefreshOnShow::changed() {
    changed(m_refresh);
}

void RefreshOnShow::changed(const std::function<void()>& update) {
    if (!m_view->isVisible())
        m_stale = true;
    else if (m_stale)
        refresh();
    else
        update();
}

void RefreshOnShow::refresh() {
    m_stale = false;
    m_refresh();
}

bool RefreshOnShow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::Show && m_stale)
        refresh();
    return QObject::eventFilter(watched, event);
}

} // namespace pelmora
