#include "app/ui/panel/TrayIcon.h"

#include "app/model/AppModel.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/panel/MenuBarPanel.h"
#include "app/ui/panel/PanelFigures.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalBlocker>

#include <functional>

namespace pelmora {

namespace {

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

TrayIcon::TrayIcon(AppModel& model, QObject* parent)
    : QObject(parent), m_model(model), m_panel(std::make_unique<MenuBarPanel>(model)),
      m_menu(std::make_unique<QMenu>()), m_tray(new QSystemTrayIcon(this)) {
    new EventWatcher(
        m_panel.get(), QEvent::Hide, [this] { m_closedAt = m_model.clock()->continuous(); }, this);
    // The icon follows the desktop's colours, as the panel it sits on does.
    new EventWatcher(
        qApp, QEvent::ApplicationPaletteChange, [this] { showTightness(); }, this);
    connect(m_panel.get(), &MenuBarPanel::mainWindowRequested, this, &TrayIcon::mainWindowRequested);
    connect(m_panel.get(), &MenuBarPanel::settingsRequested, this, &TrayIcon::settingsRequested);

    m_menu->addAction(QStringLiteral("Open Pelmora"), this, &TrayIcon::mainWindowRequested);
    m_pause = m_menu->addAction(QStringLiteral("Pause rules"));
    m_pause->setCheckable(true);
    m_pause->setChecked(m_model.rulesPaused());
    connect(m_pause, &QAction::toggled, this, [this](bool paused) { m_model.setRulesPaused(paused); });
    connect(&m_model, &AppModel::rulesPausedChanged, this, [this] {
        QSignalBlocker quiet(m_pause);
        m_pause->setChecked(m_model.rulesPaused());
    });
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Settings…"), this, &TrayIcon::settingsRequested);
    m_menu->addAction(QStringLiteral("Quit Pelmora"), this, [] { QCoreApplication::quit(); });
    m_tray->setContextMenu(m_menu.get());

    connect(m_tray, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
    connect(&m_model, &AppModel::memoryTightChanged, this, &TrayIcon::showTightness);
    connect(&m_model, &AppModel::windowRequestChanged, this, &TrayIcon::mainWindowRequested);
    connect(&m_model.settings(), &Settings::showInMenuBarChanged, this, &TrayIcon::followSetting);
    showTightness();
    followSetting();
}

TrayIcon::~TrayIcon() {
    // The icon goes first, so that nothing reaches the panel and menu while they are destroyed.
    delete m_tray;
    m_tray = nullptr;
}

bool TrayIcon::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::followSetting() {
    bool shown = m_model.settings().showInMenuBar();
    m_tray->setVisible(shown);
    if (!shown)
        m_panel->hide();
}

bool TrayIcon::isVisible() const {
    return m_tray->isVisible();
}

void TrayIcon::togglePanel() {
    if (m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    if (m_closedAt && m_model.clock()->continuous() - *m_closedAt < closingClick)
        return;
    // A tray over D-Bus tells no place of the icon, but the click was just made at the pointer.
    m_panel->popUp(m_tray->geometry(), QCursor::pos());
}

void TrayIcon::showTightness() {
    bool tight = m_model.memoryTight();
    m_tray->setIcon(AppIcons::tray(tight, QGuiApplication::palette()));
    m_tray->setToolTip(QString::fromStdString(PanelFigures::trayToolTip(tight)));
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger)
        togglePanel();
    // A tray that reads no menu over D-Bus (swaybar) asks the icon to show its own; an X11 tray icon
    // has put it up already.
    else if (reason == QSystemTrayIcon::Context && !m_menu->isVisible())
        m_menu->popup(QCursor::pos());
}

} // namespace pelmora
