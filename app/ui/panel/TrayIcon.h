#pragma once

#include "app/ui/panel/MenuBarPanel.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

class QAction;
class QMenu;

namespace pelmora {

class Settings;
class StatusNotifierItem;
class TrayPresence;

// Pelmora in the tray: its icon (swapped while memory is tight), the panel a click opens or closes,
// and a menu with the panel's ways on for desktops where a click shows the menu, shown at the pointer
// for trays that ask the icon to show it. Where a StatusNotifierItem tray is on the session bus the
// program serves its item itself, else Qt's tray icon stands in (the X11 system tray) until such a tray
// comes. It is shown while the showInMenuBar setting is on, and asks for the main window whenever the
// model asks for it, shown or not.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    // `iconFolder` is the folder of icon themes that holds the tray's named icons, empty when none does.
    // The panel's parts, and the settings that say whether the icon is shown.
    TrayIcon(MenuBarPanel::Parts parts, const Settings& settings, QString iconFolder = shippedIcons(),
             QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop shows tray icons at all.
    static bool available();
    // The icon themes shipped with the program, installed (share/icons beside its bin folder) or in the
    // build folder (share/icons in it); empty when the tray's named icons are not there.
    static QString shippedIcons();

    bool isVisible() const;

    // Opens the panel, or closes it when it is open.
    void togglePanel();

    MenuBarPanel* panel() const { return m_panel.get(); }
    QMenu* menu() const { return m_menu.get(); }
    // The pixmaps and the tooltip the tray is given.
    QIcon icon() const;
    QString toolTip() const;

signals:
    void mainWindowRequested();
    void settingsRequested();

private:
    void serveItem();
    void useQtTray();
    void showTightness();
    void followSetting();
    void showMenu();

    MenuBarPanel::Parts m_parts;
    const Settings& m_settings;
    QString m_iconFolder;
    std::unique_ptr<MenuBarPanel> m_panel;
    std::unique_ptr<QMenu> m_menu;
    // One of the two.
    StatusNotifierItem* m_item = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    // While Qt's tray stands in, for a tray that takes the item.
    TrayPresence* m_presence = nullptr;
    QAction* m_pause = nullptr;
    // When the panel last closed, on the model's continuous clock, to tell a click that closed it from one
    // that opens it again.
    std::optional<double> m_closedAt;
};

} // namespace pelmora
