#pragma once

#include <QObject>
#include <QPointer>

class QLabel;
class QWidget;

namespace pelmora {

class UserDesktop;

// Tells the user of every action the model's services refused, as demo mode refuses them all, where it
// was asked: a note in the active pop-up (the tray's panel) or window, next to the control last pressed or
// typed into there (over the foot of a view as large as a table), or over the window's foot when none is
// known. It goes after a few seconds; refusals that come while a note is up join it.
class RefusalNotice : public QObject {
    Q_OBJECT

public:
    explicit RefusalNotice(const UserDesktop& desktop, QObject* parent = nullptr);

    // The note over that window while it is shown; none otherwise.
    static QLabel* shownOver(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tell(const QString& message);

    // Where the user last pressed a button of the pointer or a key.
    QPointer<QWidget> m_asked;
};

} // namespace pelmora
