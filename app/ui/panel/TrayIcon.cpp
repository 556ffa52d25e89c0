#include "app/ui/panel/TrayIcon.h"

#include "app/model/AppModel.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/panel/MenuBarPanel.h"
#include "app/ui/panel/PanelFigures.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QSignalBlocker>

#include <functional>

namespace pelmora {

namespace {

// A click on the icon while the panel is open first closes the panel (the click lands outside it), and
// then reaches the icon: within this many seconds that click only closed it.
constexpr double closingClick = 0.3;

// Calls back whenever the panel hides.
class HideWatcher : public QObject {
public:
    HideWatcher(std::function<void()> hidden, QObject* parent)
        : QObject(parent), m_hidden(std::move(hidden)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide)
            m_hidden();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_hidden;
};

} // namespace

TrayIcon::TrayIcon(AppModel& model, QObject* parent)
    : QObject(parent), m_model(model), m_panel(std::make_unique<MenuBarPanel>(model)),
      m_menu(std::make_unique<QMenu>()), m_tray(new QSystemTrayIcon(this)) {
    m_panel->installEventFilter(
        new HideWatcher([this] { m_closedAt = m_model.clock()->continuous(); }, this));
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
    m_tray->setIcon(AppIcons::tray(tight));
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
