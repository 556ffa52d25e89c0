#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QIcon>
#include <QObject>
#include <QString>

#include <optional>

class QDBusServiceWatcher;
class QMenu;

namespace pelmora {

class DBusMenu;

// Pelmora's item in a tray that follows the StatusNotifierItem protocol (KDE Plasma, Xfce, LXQt, GNOME's
// AppIndicator extension, swaybar, waybar), served by the program itself rather than by Qt, whose item
// tells no folder to find its icon in. It offers the icon twice: by name, with the folder of themes that
// holds it, for trays that find the icon and draw it in the panel's colours, and as pixmaps for the
// others; its tooltip; and its menu over D-Bus. While shown it has a bus connection of its own, whose
// end tells the tray that the item is gone.
class StatusNotifierItem : public QObject {
    Q_OBJECT

public:
    // Whether a tray's watcher is on the session bus to register with, as the bus says within a second.
    static bool watcherPresent();
    // Whether a tray has told the watcher it shows items, as the watcher says within a second; none
    // when it does not answer in that time.
    static std::optional<bool> hostRegistered();
    // That question, to ask on the session bus without waiting, and what its reply says: none when it is
    // no answer.
    static QDBusMessage hostQuestion();
    static std::optional<bool> hostAnswer(const QDBusMessage& reply);
    // The name a tray's watcher takes on the session bus, and where it answers.
    static const QString watcherService;
    static const QString watcherPath;
    // How long the window's thread waits for the bus or the watcher to answer.
    static constexpr int answerMilliseconds = 1000;

    explicit StatusNotifierItem(QMenu* menu, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    void setVisible(bool visible);
    bool isVisible() const { return m_bus.has_value(); }

    // An empty name leaves the trays to the pixmaps.
    void setIcon(const QString& name, const QString& themeFolder, const QIcon& pixmaps);
    void setToolTip(const QString& title);

    QString iconName() const { return m_iconName; }
    QString iconThemePath() const { return m_themeFolder; }
    QIcon icon() const { return m_pixmaps; }
    QString toolTip() const { return m_toolTip; }

signals:
    // A click on the icon, and the tray asking the item to show its menu, which trays that cannot read
    // it do.
    void activated();
    void contextMenuRequested();
    // For the adaptor, which passes each on to the trays.
    void iconChanged();
    void toolTipChanged();

private:
    void registerWithWatcher();

    DBusMenu* m_menu;
    std::optional<QDBusConnection> m_bus;
    QString m_connectionName;
    QDBusServiceWatcher* m_watcher = nullptr;
    QString m_iconName;
    QString m_themeFolder;
    QIcon m_pixmaps;
    QString m_toolTip;
};

} // namespace pelmora
