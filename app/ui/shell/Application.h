#pragma once

#include "app/model/AppModelServices.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace pelmora {

class AppModel;
class MainWindow;
class SettingsWindow;
class TrayIcon;
class TrayPresence;

// The running program: the one model, the tray icon, the main window and the Settings window. It turns
// notification clicks, files handed to the program and requests from the tray into what the user sees,
// tells the model whether one of its windows is visible, and ends the program when its last window
// closes while there is no tray icon to come back through. It follows a tray that comes after it.
class Application : public QObject {
    Q_OBJECT

public:
    struct Options {
        bool demo = false;
        // The session has a tray to hold the icon at start; one that comes later is followed.
        bool trayAvailable = false;
        // Ends the program.
        std::function<void()> quit;
    };

    Application(AppModelServices services, Options options, QObject* parent = nullptr);
    ~Application() override;

    AppModel& model() { return *m_model; }

    // Shows the main window unless the tray icon is there to reach it, then opens the files.
    void start(const QStringList& files);
    // Imports rules files in their order. The last file's message shows in the main window's alert when
    // that window is on screen, and otherwise in a notification.
    void openFiles(const QStringList& files);
    // Opens the main window, or brings it forward.
    void showMainWindow();
    void showSettings();

    // While open.
    MainWindow* mainWindow() const;
    SettingsWindow* settingsWindow() const;
    // While the icon is shown.
    TrayIcon* trayIcon() const;
    bool trayShown() const;
    // A tray came to the desktop after the start: from now on the program lives in it as if it had been
    // there all along, its icon shown as the setting wants and no window's closing ending the program.
    void trayAppeared();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows or hides the tray icon as the setting and the session allow.
    void updateTray();
    // Where the user left Settings, else centred over the main window while that is open, else amid the
    // screen; and the main window's while that is open.
    void placeSettings();
    void watch(QWidget* window);
    void windowsChanged();
    void windowClosed();

    std::shared_ptr<NotificationCenter> m_notifications;
    Options m_options;
    std::unique_ptr<AppModel> m_model;
    QPointer<MainWindow> m_main;
    QPointer<SettingsWindow> m_settings;
    QPointer<TrayIcon> m_tray;
    // Until a tray comes.
    QPointer<TrayPresence> m_presence;
    // Where the user left Settings when it last closed, in this run.
    std::optional<QPoint> m_settingsPlace;
    bool m_anyVisible = false;
};

} // namespace pelmora
