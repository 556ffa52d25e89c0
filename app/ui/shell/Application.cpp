#include "app/ui/shell/Application.h"

#include "app/model/AppModel.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/common/RefusalNotice.h"
#include "app/ui/panel/TrayIcon.h"
#include "app/ui/panel/TrayPresence.h"
#include "app/ui/shell/FileChooser.h"
#include "app/ui/shell/MainWindow.h"
#include "app/ui/shell/SectionViews.h"
#include "app/ui/shell/SettingsWindow.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

// Resources of a static library are linked in only when something names them.
static void initShellResources() {
    Q_INIT_RESOURCE(shell);
}

namespace pelmora {

namespace {

// The shell: a tray that is missing.
Q_LOGGING_CATEGORY(uiLog, "pelmora.ui", QtWarningMsg)

bool isOpen(const QWidget* window) {
    return window && window->isVisible();
}

// Open and not minimised: where the user can see it.
bool isOnScreen(const QWidget* window) {
    return isOpen(window) && !window->isMinimized();
}

// On screen, and the window system has drawn it somewhere it can be seen.
bool isExposed(const QWidget* window) {
    return isOnScreen(window) && window->windowHandle() && window->windowHandle()->isExposed();
}

void bringForward(QWidget* window) {
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

Application::Application(AppModelServices services, Options options, QObject* parent)
    : QObject(parent), m_notifications(services.notifications), m_options(std::move(options)) {
    initShellResources();
    for (const QString& theme : AppIcons::keepThemesSafe())
        qCWarning(uiLog).noquote()
            << "Left out the icon theme" << theme
            << "- its index.theme or icon-theme.cache is not a regular file of sane size";
    QApplication::setWindowIcon(AppIcons::fromTheme(
        QStringLiteral("org.pelmora.Pelmora"), QIcon(QStringLiteral(":/shell/org.pelmora.Pelmora.svg"))));
    // Whether closing a window ends the program depends on the tray icon, which Qt does not know of.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    if (!m_options.quit)
        m_options.quit = [] { QCoreApplication::quit(); };

    m_model = std::make_unique<AppModel>(std::move(services), m_options.demo);
    new RefusalNotice(m_model->desktop(), this);
    m_notifications->setOpenHandler([this](const std::string& raw) {
        if (auto section = appSectionFromRawValue(raw))
            m_model->navigation().open(*section);
    });
    // Every request brings the window, also while there is no tray icon to do it.
    connect(&m_model->navigation(), &Navigation::windowRequestChanged, this, &Application::showMainWindow);
    // The icon comes and goes at once, whoever switches it.
    connect(&m_model->settings(), &Settings::showInMenuBarChanged, this, &Application::updateTray);
    // The session is about to end: the display may go before the event loop does.
    connect(qApp, &QGuiApplication::commitDataRequest, &m_model->saving(),
            [this] { m_model->saving().flush(); });
    if (!m_options.trayAvailable) {
        if (m_model->settings().showInMenuBar())
            qCWarning(uiLog) << "The desktop has no system tray to hold Pelmora's icon; its window stands in "
                                "until one starts.";
        // A panel that starts after the program, as it may at login, brings its tray then.
        m_presence = new TrayPresence(this);
        connect(m_presence, &TrayPresence::statusNotifierHostAppeared, this, &Application::trayAppeared);
        connect(m_presence, &TrayPresence::systemTrayAppeared, this, &Application::trayAppeared);
    }
    updateTray();
}

Application::~Application() {
    m_notifications->setOpenHandler({});
    delete m_main.data();
    delete m_settings.data();
    delete m_tray.data();
}

MainWindow* Application::mainWindow() const {
    return m_main;
}

SettingsWindow* Application::settingsWindow() const {
    return m_settings;
}

TrayIcon* Application::trayIcon() const {
    return m_tray;
}

bool Application::trayShown() const {
    return m_tray != nullptr;
}

void Application::trayAppeared() {
    if (m_options.trayAvailable)
        return;
    m_options.trayAvailable = true;
    if (m_presence)
        m_presence->deleteLater();
    qCInfo(uiLog) << "A tray came to the desktop; Pelmora's icon goes there.";
    updateTray();
    if (m_settings)
        m_settings->setTrayAvailable(true);
}

void Application::start(const QStringList& files) {
    if (!trayShown())
        showMainWindow();
    if (!files.isEmpty())
        openFiles(files);
}

void Application::openFiles(const QStringList& files) {
    for (const QString& file : files)
        m_model->ruleBook().importRules(std::filesystem::path(QFile::encodeName(file).toStdString()));
    const auto& message = m_model->ruleBook().importMessage();
    if (!message)
        return;
    if (isOnScreen(m_main)) {
        // The window's alert shows the message.
        bringForward(m_main);
        return;
    }
    m_model->desktop().notify("Pelmora Rules", *message, std::nullopt);
    // Told already: the window shows no alert for it when it opens later.
    m_model->ruleBook().setImportMessage(std::nullopt);
}

void Application::showMainWindow() {
    if (!m_main) {
        m_main = new MainWindow(*m_model,
                                new DesktopFileChooser(QDBusConnection::sessionBus(), m_options.fileDialog));
        m_main->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_main, &MainWindow::settingsRequested, this, &Application::showSettings);
        connect(m_main, &MainWindow::quitRequested, this, [this] { m_options.quit(); });
        watch(m_main);
    }
    bringForward(m_main);
}

void Application::showSettings() {
    if (!m_settings) {
        m_settings = createSettingsWindow(*m_model);
        m_settings->setAttribute(Qt::WA_DeleteOnClose);
        m_settings->setTrayAvailable(m_options.trayAvailable);
        watch(m_settings);
        placeSettings();
    }
    bringForward(m_settings);
}

void Application::placeSettings() {
    QWidget* over = isOpen(m_main) ? m_main.data() : nullptr;
    // Shown with the main window, on its workspace and above it; it is not the main window's child, which
    // would close it with that window.
    if (over) {
        m_settings->winId();
        m_settings->windowHandle()->setTransientParent(over->windowHandle());
    }
    QScreen* screen = over ? over->screen() : nullptr;
    if (m_settingsPlace)
        screen = QGuiApplication::screenAt(*m_settingsPlace);
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect area = screen->availableGeometry();
    // Its frame is not known before it is shown: the main window's stands in, as for Qt's dialogs.
    QMargins frame;
    if (over) {
        QRect outer = over->frameGeometry(), inner = over->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    // No taller than the screen: what does not fit scrolls within it.
    m_settings->resize(m_settings->size().boundedTo(area.size().shrunkBy(frame)));
    QRect place(QPoint(), m_settings->size().grownBy(frame));
    if (m_settingsPlace)
        place.moveTopLeft(*m_settingsPlace);
    else
        place.moveCenter(over ? over->frameGeometry().center() : area.center());
    // Kept whole on the screen, its top left first.
    place.moveRight(std::min(place.right(), area.right()));
    place.moveBottom(std::min(place.bottom(), area.bottom()));
    place.moveLeft(std::max(place.left(), area.left()));
    place.moveTop(std::max(place.top(), area.top()));
    m_settings->move(place.topLeft());
}

void Application::updateTray() {
    bool wanted = m_options.trayAvailable && m_model->settings().showInMenuBar();
    if (wanted && !m_tray) {
        m_tray = new TrayIcon(panelParts(*m_model), m_model->settings());
        connect(m_tray, &TrayIcon::mainWindowRequested, this, &Application::showMainWindow);
        connect(m_tray, &TrayIcon::settingsRequested, this, &Application::showSettings);
    } else if (!wanted && m_tray) {
        delete m_tray.data();
    }
}

void Application::watch(QWidget* window) {
    window->installEventFilter(this);
}

bool Application::eventFilter(QObject* watched, QEvent* event) {
    // Exposure is the native window's to tell, and it exists once the window is shown; the rest is the
    // widget's.
    if (watched->isWindowType()) {
        if (event->type() == QEvent::Expose)
            QTimer::singleShot(0, this, &Application::windowsChanged);
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Show:
        if (auto* window = static_cast<QWidget*>(watched)->windowHandle())
            window->installEventFilter(this);
        [[fallthrough]];
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        QTimer::singleShot(0, this, &Application::windowsChanged);
        break;
    case QEvent::Close:
        if (watched == m_settings)
            m_settingsPlace = m_settings->pos();
        QTimer::singleShot(0, this, &Application::windowClosed);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void Application::windowsChanged() {
    bool visible = isExposed(m_main) || isExposed(m_settings);
    if (visible == m_anyVisible)
        return;
    m_anyVisible = visible;
    m_model->updateVisibility(visible);
}

void Application::windowClosed() {
    windowsChanged();
    if (!trayShown() && !isOpen(m_main) && !isOpen(m_settings))
        m_options.quit();
}

} // namespace pelmora
