#pragma once

#include <QObject>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

class QAction;
class QMenu;

namespace pelmora {

class AppModel;
class MenuBarPanel;

// Pelmora in the tray: its icon (swapped while memory is tight), the panel a click opens or closes,
// and a menu with the panel's ways on for desktops where a click shows the menu, shown at the pointer
// for trays that ask the icon to show it. It is shown while the
// showInMenuBar setting is on, and asks for the main window whenever the model asks for it, shown or not.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(AppModel& model, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop shows tray icons at all.
    static bool available();

    bool isVisible() const;

    // Opens the panel, or closes it when it is open.
    void togglePanel();

    MenuBarPanel* panel() const { return m_panel.get(); }
    QSystemTrayIcon* systemTrayIcon() const { return m_tray; }
    QMenu* menu() const { return m_menu.get(); }

signals:
    void mainWindowRequested();
    void settingsRequested();

private:
    void showTightness();
    void followSetting();
    void activated(QSystemTrayIcon::ActivationReason reason);

    AppModel& m_model;
    std::unique_ptr<MenuBarPanel> m_panel;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon* m_tray;
    QAction* m_pause = nullptr;
    // When the panel last closed, on the model's continuous clock, to tell a click that closed it from one
    // that opens it again.
    std::optional<double> m_closedAt;
};

} // namespace pelmora
