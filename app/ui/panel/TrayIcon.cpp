#include "app/ui/panel/TrayIcon.h"

#include "app/model/Navigation.h"
#include "app/model/history/MachineHistory.h"
#include "app/model/processes/ProcessLines.h"
#include "app/model/rules/RuleBook.h"
#include "app/model/settings/Settings.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/panel/MenuBarPanel.h"
#include "app/ui/panel/PanelFigures.h"
#include "app/ui/panel/StatusNotifierItem.h"
#include "app/ui/panel/TrayPresence.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMenu>
#include <QSignalBlocker>

#include <functional>

namespace pelmora {

namespace {

Q_LOGGING_CATEGORY(trayLog, "pelmora.ui", QtWarningMsg)

// A click on the icon while the panel is open first closes the panel (the click lands outside it), and
// then reaches the icon: within this many seconds that click only closed it.
constexpr double closingClick = 0.3;

// Calls back whenever the target gets an event of that type.
class EventWatcher : public QObject {
public:
    EventWatcher(QObject* target, QEvent::Type type, std::function<void()> seen, QObject* parent)
        : QObject(parent), m_target(target), m_type(type), m_seen(std::move(seen)) {
        target->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter on the application sees the events of every object.
        if (watched == m_target && event->type() == m_type)
            m_seen();
        return QObject::eventFilter(watched, event);
    }

private:
    QObject* m_target;
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

} // namespace

TrayIcon::TrayIcon(MenuBarPanel::Parts parts, const Settings& settings, QString iconFolder, QObject* parent)
    : QObject(parent), m_parts(parts), m_settings(settings), m_iconFolder(std::move(iconFolder)),
      m_panel(std::make_unique<MenuBarPanel>(parts)), m_menu(std::make_unique<QMenu>()) {
    new EventWatcher(
        m_panel.get(), QEvent::Hide, [this] { m_closedAt = m_parts.lines.clock()->continuous(); }, this);
    connect(m_panel.get(), &MenuBarPanel::mainWindowRequested, this, &TrayIcon::mainWindowRequested);
    connect(m_panel.get(), &MenuBarPanel::settingsRequested, this, &TrayIcon::settingsRequested);

    m_menu->addAction(QStringLiteral("Open Pelmora"), this, &TrayIcon::mainWindowRequested);
    m_pause = m_menu->addAction(QStringLiteral("Pause rules"));
    m_pause->setCheckable(true);
    m_pause->setChecked(m_parts.ruleBook.rulesPaused());
    connect(m_pause, &QAction::toggled, this,
            [this](bool paused) { m_parts.ruleBook.setRulesPaused(paused); });
    connect(&m_parts.ruleBook, &RuleBook::rulesPausedChanged, this, [this] {
        QSignalBlocker quiet(m_pause);
        m_pause->setChecked(m_parts.ruleBook.rulesPaused());
    });
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Settings…"), this, &TrayIcon::settingsRequested);
    m_menu->addAction(QStringLiteral("Quit Pelmora"), this, [] { QCoreApplication::quit(); });

    if (StatusNotifierItem::watcherPresent())
        serveItem();
    else
        useQtTray();
    connect(&m_parts.machine, &MachineHistory::memoryTightChanged, this, &TrayIcon::showTightness);
    connect(&m_parts.navigation, &Navigation::windowRequestChanged, this, &TrayIcon::mainWindowRequested);
    connect(&m_settings, &Settings::showInMenuBarChanged, this, &TrayIcon::followSetting);
    showTightness();
    followSetting();
}

void TrayIcon::serveItem() {
    m_item = new StatusNotifierItem(m_menu.get(), this);
    connect(m_item, &StatusNotifierItem::activated, this, &TrayIcon::togglePanel);
    connect(m_item, &StatusNotifierItem::contextMenuRequested, this, &TrayIcon::showMenu);
}

void TrayIcon::useQtTray() {
    m_tray = new QSystemTrayIcon(this);
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            togglePanel();
    });
    // A tray of the StatusNotifierItem kind that comes later, as the panel's does at login, takes the
    // icon: it draws it by name in its own colours.
    m_presence = new TrayPresence(this);
    connect(m_presence, &TrayPresence::statusNotifierHostAppeared, this, [this] {
        if (!m_tray)
            return;
        delete m_tray;
        m_tray = nullptr;
        m_presence->deleteLater();
        m_presence = nullptr;
        serveItem();
        showTightness();
        followSetting();
    });
}

TrayIcon::~TrayIcon() {
    // The icon goes first, so that nothing reaches the panel and menu while they are destroyed.
    delete m_item;
    m_item = nullptr;
    delete m_tray;
    m_tray = nullptr;
}

// Qt asks a tray's watcher without a bound, twice: where one is on the bus it is asked here first,
// with a bound, and one that does not answer counts as no tray at all, since Qt would wait on it again.
bool TrayIcon::available() {
    if (StatusNotifierItem::watcherPresent()) {
        auto host = StatusNotifierItem::hostRegistered();
        if (!host) {
            qCWarning(trayLog).noquote()
                << QStringLiteral("The tray's StatusNotifierWatcher did not answer within %1 ms")
                       .arg(StatusNotifierItem::answerMilliseconds);
            return false;
        }
        if (*host)
            return true;
    }
    // An X11 system tray, or a watcher that answered that no tray shows items.
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QString TrayIcon::shippedIcons() {
    QString folder =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/icons"));
    return QFileInfo(AppIcons::trayFile(folder, false)).isFile() ? folder : QString();
}

void TrayIcon::followSetting() {
    bool shown = m_settings.showInMenuBar();
    if (m_item)
        m_item->setVisible(shown);
    else
        m_tray->setVisible(shown);
    if (!shown)
        m_panel->hide();
}

bool TrayIcon::isVisible() const {
    return m_item ? m_item->isVisible() : m_tray->isVisible();
}

QIcon TrayIcon::icon() const {
    return m_item ? m_item->icon() : m_tray->icon();
}

QString TrayIcon::toolTip() const {
    return m_item ? m_item->toolTip() : m_tray->toolTip();
}

void TrayIcon::togglePanel() {
    if (m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    if (m_closedAt && m_parts.lines.clock()->continuous() - *m_closedAt < closingClick)
        return;
    // A tray over D-Bus tells no place of the icon, but the click was just made at the pointer.
    m_panel->popUp(m_tray ? m_tray->geometry() : QRect(), QCursor::pos());
}

void TrayIcon::showTightness() {
    bool tight = m_parts.machine.memoryTight();
    QIcon icon = AppIcons::tray(tight);
    QString toolTip = QString::fromStdString(PanelFigures::trayToolTip(tight));
    if (m_item) {
        m_item->setIcon(m_iconFolder.isEmpty() ? QString() : AppIcons::trayName(tight), m_iconFolder, icon);
        m_item->setToolTip(toolTip);
    } else {
        m_tray->setIcon(icon);
        m_tray->setToolTip(toolTip);
    }
}

void TrayIcon::showMenu() {
    // A tray that reads no menu over D-Bus (swaybar) asks the icon to show its own.
    if (m_menu->isVisible())
        return;
    // On Wayland a pop-up of no window of the program's becomes a window of its own, which a tiling
    // compositor tiles unless its size is fixed.
    m_menu->setFixedSize(m_menu->sizeHint());
    m_menu->popup(QCursor::pos());
}

} // namespace pelmora
