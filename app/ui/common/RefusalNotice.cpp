#include "app/ui/common/RefusalNotice.h"

#include "app/model/desktop/UserDesktop.h"
#include "app/ui/common/PlainText.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <algorithm>

namespace pelmora {

namespace {

const QString noteName = QStringLiteral("refusalNotice");
constexpr int shownFor = 6000;
constexpr int edge = 12;
constexpr int widest = 360;
// Between the note and the control it tells of.
constexpr int gap = 6;

QLabel* noteOver(QWidget* window) {
    if (auto* note = window->findChild<QLabel*>(noteName, Qt::FindDirectChildrenOnly))
        return note;
    auto* note = plainLabel({}, window, true);
    note->setObjectName(noteName);
    note->setAutoFillBackground(true);
    note->setBackgroundRole(QPalette::ToolTipBase);
    note->setForegroundRole(QPalette::ToolTipText);
    note->setFrameShape(QFrame::Box);
    note->setMargin(6);
    auto* timer = new QTimer(note);
    timer->setSingleShot(true);
    timer->setInterval(shownFor);
    QObject::connect(timer, &QTimer::timeout, note, &QWidget::hide);
    return note;
}

// What in the window the action was asked in: the pressed control itself, or for a menu that has closed
// since, the widget it was opened from. Nothing when the press was elsewhere.
QWidget* askedIn(QWidget* pressed, const QWidget* window) {
    QWidget* at = pressed;
    while (at && at->window() != window)
        at = at->parentWidget();
    return at && at != window && at->isVisible() ? at : nullptr;
}

// Where the note may stand, in the window's coordinates: inside the window, and inside the pane that holds
// the control where the action was asked when that pane scrolls (the inspector, say).
QRect roomFor(const QWidget* window, const QWidget* asked) {
    QRect room = window->rect().adjusted(edge, edge, -edge, -edge);
    for (const QWidget* at = asked ? asked->parentWidget() : nullptr; at && at != window;
         at = at->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(at))
            return room & QRect(at->mapTo(window, QPoint(0, 0)), at->size());
    return room;
}

// Next to the control where the action was asked, under it, or over it when there is no room below; over
// the foot of a view too large to stand beside; over the foot of the room without one.
QPoint placeOf(QSize note, QRect room, const QWidget* window, const QWidget* asked) {
    if (!asked)
        return {room.center().x() + 1 - note.width() / 2, room.bottom() + 1 - note.height()};
    QRect at(asked->mapTo(window, QPoint(0, 0)), asked->size());
    int x = at.center().x() - note.width() / 2;
    int y = at.bottom() + 1 + gap;
    if (at.height() >= 3 * note.height())
        y = std::min(at.bottom(), room.bottom()) + 1 - edge - note.height();
    else if (y + note.height() > room.bottom() + 1)
        y = at.top() - gap - note.height();
    return {std::clamp(x, room.left(), std::max(room.left(), room.right() + 1 - note.width())),
            std::clamp(y, room.top(), std::max(room.top(), room.bottom() + 1 - note.height()))};
}

} // namespace

RefusalNotice::RefusalNotice(const UserDesktop& desktop, QObject* parent) : QObject(parent) {
    connect(&desktop, &UserDesktop::refused, this,
            [this](const std::string& message) { tell(QString::fromStdString(message)); });
    qApp->installEventFilter(this);
}

bool RefusalNotice::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        if (watched->isWidgetType())
            m_asked = static_cast<QWidget*>(watched);
        break;
    default:
        break;
    }
    return false;
}

QLabel* RefusalNotice::shownOver(const QWidget* window) {
    auto* note = window->findChild<QLabel*>(noteName, Qt::FindDirectChildrenOnly);
    return note && note->isVisible() ? note : nullptr;
}

void RefusalNotice::tell(const QString& message) {
    // The action was asked in the pop-up or window the user is in; a menu or a confirmation has closed by
    // the time its refusal is told.
    QWidget* window = QApplication::activePopupWidget();
    if (!window)
        window = QApplication::activeWindow();
    if (!window)
        return;
    QLabel* note = noteOver(window);
    QStringList lines;
    if (note->isVisible())
        lines = note->text().split(u'\n');
    if (!lines.contains(message))
        lines << message;
    note->setText(lines.join(u'\n'));
    QWidget* asked = askedIn(m_asked, window);
    QRect room = roomFor(window, asked);
    int width = std::min(widest, room.width());
    note->setFixedSize(width, note->heightForWidth(width));
    note->move(placeOf(note->size(), room, window, asked));
    note->raise();
    note->show();
    note->findChild<QTimer*>()->start();
}

} // namespace pelmora
