#pragma once

#include <QObject>

#include <memory>

namespace pelmora {

// Follows the desktop's trays after the program started, as a panel that starts after it at login or
// starts again comes up: a StatusNotifierWatcher that comes onto the session bus (or that was there but
// answers only now) and says a tray shows its items, and on X11 a system tray that takes its selection.
class TrayPresence : public QObject {
    Q_OBJECT

public:
    explicit TrayPresence(QObject* parent = nullptr);
    ~TrayPresence() override;

signals:
    // A tray that follows the StatusNotifierItem protocol shows items now.
    void statusNotifierHostAppeared();
    // An X11 system tray took its selection.
    void systemTrayAppeared();

private slots:
    // The watcher says a tray registered with it.
    void hostRegistered();

private:
    void askWatcher();

    struct X11Tray;
    std::unique_ptr<X11Tray> m_x11;
};

} // namespace pelmora
