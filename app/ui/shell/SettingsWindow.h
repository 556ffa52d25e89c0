#pragma once

#include "app/model/backup/RulesBackup.h"
#include "app/model/desktop/UserDesktop.h"
#include "app/model/front/FrontWatch.h"
#include "app/model/settings/Settings.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;

namespace pelmora {

// The Settings window: start-up and the tray, sampling and notifications, the rules backup. Every
// control takes effect at once; nothing is applied later.
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    SettingsWindow(Settings& settings, RulesBackup& backup, const FrontWatch& appInFront,
                   UserDesktop& desktop, QWidget* parent = nullptr);

    QCheckBox* openAtLogin() const { return m_openAtLogin; }
    QLabel* loginError() const { return m_loginError; }
    QCheckBox* showInMenuBar() const { return m_showInMenuBar; }
    // Shown under it while the desktop has no tray to hold the icon.
    QLabel* noTray() const { return m_noTray; }
    // Whether the desktop has a tray; until told, it has.
    void setTrayAvailable(bool available);
    QComboBox* interval() const { return m_interval; }
    QCheckBox* notifyOnAction() const { return m_notifyOnAction; }
    QCheckBox* notifyAboutSuggestions() const { return m_notifyAboutSuggestions; }
    QCheckBox* warnSwapGrowth() const { return m_warnSwapGrowth; }
    QCheckBox* backup() const { return m_backup; }
    QPushButton* restore() const { return m_restore; }
    QLabel* backupError() const { return m_backupError; }
    QLabel* saveError() const { return m_saveError; }
    QLabel* backupFooter() const { return m_backupFooter; }
    // Shown while the session gives no way to know the app in front.
    QLabel* appInFrontUnknown() const { return m_appInFrontUnknown; }
    // The question shown while one is open: before a restore, or before the backup overwrites another.
    QMessageBox* question() const;

protected:
    bool event(QEvent* event) override;

private:
    QWidget* buildStartup();
    QWidget* buildSampling();
    QWidget* buildBackup();
    // Reads again what can change behind the window's back: the login item and the sync folder.
    void refresh();
    void readLogin();
    // The backup's texts and controls for the backup file found, none without a sync folder.
    void showBackup(RulesBackup::BackupPlace place);
    void setLogin(bool on);
    void backupClicked(bool on);
    void askAboutOtherRules();
    void confirmRestore();
    void showBackupError();
    void showAppInFrontUnknown();
    void showSaveError();
    // Shows the settings as they stand, whoever changed them.
    void showSettings();
    // As tall as its form where the screen has room, never taller; the user may make it lower.
    void fitHeight();
    void keepOnScreen();
    // The form's height at the window's width.
    int contentHeight() const;
    // The height of the screen's work area less the window's frame.
    int roomOnScreen() const;

    Settings& m_settings;
    RulesBackup& m_rulesBackup;
    const FrontWatch& m_appInFront;
    UserDesktop& m_desktop;
    QWidget* m_form = nullptr;
    // The form's height when the window was last fitted to it; 0 before.
    int m_fitted = 0;
    QCheckBox* m_openAtLogin = nullptr;
    QLabel* m_loginError = nullptr;
    QCheckBox* m_showInMenuBar = nullptr;
    QLabel* m_noTray = nullptr;
    QComboBox* m_interval = nullptr;
    QCheckBox* m_notifyOnAction = nullptr;
    QCheckBox* m_notifyAboutSuggestions = nullptr;
    QCheckBox* m_warnSwapGrowth = nullptr;
    QLabel* m_appInFrontUnknown = nullptr;
    QCheckBox* m_backup = nullptr;
    QPushButton* m_restore = nullptr;
    QLabel* m_backupError = nullptr;
    QLabel* m_saveError = nullptr;
    QLabel* m_backupFooter = nullptr;
    QPointer<QMessageBox> m_question;
    // Where the backup goes, as last found.
    std::optional<std::filesystem::path> m_backupFile;
    // Questions asked of the login item, the latest last.
    int m_loginAsked = 0;
    // A change of the login item or a read of the backup is under way; what the window reads meanwhile
    // (it is read again each time the window comes to the front) must not overrule it.
    bool m_loginChanging = false;
    bool m_backupChecking = false;
};

} // namespace pelmora
