#include "app/ui/common/RefusalNotice.h"

#include "app/model/AppModel.h"
#include "app/ui/common/PlainText.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <algorithm>

namespace pelmora {

namespace {

const QString noteName = QStringLiteral("refusalNotice");
constexpr int shownFor = 6000;
constexpr int edge = 12;
constexpr int widest = 360;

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

} // namespace

RefusalNotice::RefusalNotice(AppModel& model, QObject* parent) : QObject(parent) {
    connect(&model, &AppModel::refused, this,
            [](const std::string& message) { tell(QString::fromStdString(message)); });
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
    int width = std::min(widest, window->width() - 2 * edge);
    note->setFixedSize(width, note->heightForWidth(width));
    note->move((window->width() - width) / 2, window->height() - note->height() - edge);
    note->raise();
    note->show();
    note->findChild<QTimer*>()->start();
}

} // namespace pelmora
