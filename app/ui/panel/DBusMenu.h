#pragma once

#include <QObject>

class QMenu;

namespace pelmora {

// A menu served over D-Bus in the com.canonical.dbusmenu form that trays read to show an item's menu
// themselves (KDE Plasma, Xfce, GNOME's AppIndicator extension): the menu's entries with their check
// marks and whether they can be chosen, told again whenever one changes; an entry a tray reports clicked
// is triggered. The menu is flat: entries and separators; it outlives this object. Register the object on
// a connection with its adaptors exported.
class DBusMenu : public QObject {
    Q_OBJECT

public:
    explicit DBusMenu(QMenu* menu, QObject* parent = nullptr);

    QMenu* menu() const { return m_menu; }
    // Counts the changes of the entries, as the trays are told of them.
    uint revision() const { return m_revision; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void changed(uint revision);

private:
    QMenu* m_menu;
    uint m_revision = 1;
};

} // namespace pelmora
