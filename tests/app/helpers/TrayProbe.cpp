// Pelmora's tray icon on a model of fakes, for the tray test: it runs on the X server and session bus
// the test started and reports on standard output what the panel and the menu do. The test turns memory tight
// and normal again through SetTight, and moves the model's clock through Advance, on the bus
// (org.pelmora.TrayProbe, /Probe).
//
// With --application it runs the whole shell instead, started as the program starts, and answers on the
// bus whether its icon is shown, what Settings says under "Show in tray", and whether closing its windows
// ends it.
#include "app/support/ModelHarness.h"
#include "app/ui/panel/MenuBarPanel.h"
#include "app/ui/panel/TrayIcon.h"
#include "app/ui/shell/Application.h"
#include "app/ui/shell/MainWindow.h"
#include "app/ui/shell/SectionViews.h"
#include "app/ui/shell/SettingsWindow.h"
#include "core/platform/fake/FakeMachine.h"
#include "core/platform/fake/FakeProcesses.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>

#include <cstdio>

namespace {

void report(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class Probe : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.pelmora.TrayProbe")

public:
    Probe(pelmora::testing::ModelHarness& harness, pelmora::fake::FakeMachine& machine)
        : m_harness(harness), m_machine(machine) {}

public slots:
    // The next sample reads a pressure of critical or normal; it is taken at once.
    void SetTight(bool tight) {
        m_machine.memoryReading.pressureLevel = tight ? 4 : 1;
        if (auto sleep = m_harness.loopSleep())
            m_harness.clock->advance(sleep->deadline);
    }

    // Time moves on by that many seconds, as it would between two clicks of a user.
    void Advance(double seconds) { m_harness.clock->advance(seconds); }

    // Whether Qt counts the application as the one the keyboard is in.
    bool Active() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

private:
    pelmora::testing::ModelHarness& m_harness;
    pelmora::fake::FakeMachine& m_machine;
};

// 16 GB at normal pressure, one core.
std::shared_ptr<pelmora::fake::FakeMachine> calmMachine() {
    auto machine = std::make_shared<pelmora::fake::FakeMachine>();
    machine->memoryReading.total = std::uint64_t{16} << 30;
    machine->memoryReading.pressureLevel = 1;
    machine->perCore = std::vector<pelmora::CPUTicks>{{100, 100, 800, 0}};
    return machine;
}

// The shell as the program starts it.
class ShellProbe : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.pelmora.TrayProbe")

public:
    explicit ShellProbe(pelmora::Application& application) : m_application(application) {}

    // Set once the shell asked to end the program.
    bool quitting = false;

public slots:
    bool TrayShown() { return m_application.trayShown() && m_application.trayIcon()->isVisible(); }

    // Opens Settings; the note under "Show in tray", empty while none shows.
    QString TrayNote() {
        m_application.showSettings();
        const QLabel* note = m_application.settingsWindow()->noTray();
        return note->isVisible() ? note->text() : QString();
    }

    // Closes the main window and Settings as their title bar's button does; whether the program goes on.
    bool CloseWindows() {
        for (QWidget* window : {static_cast<QWidget*>(m_application.mainWindow()),
                                static_cast<QWidget*>(m_application.settingsWindow())})
            if (window)
                window->close();
        // What the shell does once they closed.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::sendPostedEvents();
        return !quitting;
    }

private:
    pelmora::Application& m_application;
};

// The shell on a model of fakes, with the tray as the session gives it.
int runApplication() {
    pelmora::testing::ModelHarness harness;
    auto processes = std::make_shared<pelmora::fake::FakeProcesses>();
    auto machine = calmMachine();

    pelmora::Application::Options options;
    options.trayAvailable = pelmora::TrayIcon::available();
    ShellProbe* probe = nullptr;
    options.quit = [&probe] {
        probe->quitting = true;
        report(QStringLiteral("quitting"));
        QCoreApplication::quit();
    };
    pelmora::Application application(harness.services(processes, machine), options);
    ShellProbe shell(application);
    probe = &shell;
    auto bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/Probe"), &shell, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.pelmora.TrayProbe"))) {
        report(QStringLiteral("no bus"));
        return 2;
    }
    application.start({});
    report(QStringLiteral("ready %1").arg(options.trayAvailable ? "tray" : "no-tray"));
    return QApplication::exec();
}

class PanelReporter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* panel = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show) {
            // Once the panel has laid itself out and found its place.
            QMetaObject::invokeMethod(
                panel,
                [panel] {
                    QRect at = panel->geometry();
                    report(QStringLiteral("shown %1 %2 %3 %4")
                               .arg(at.x())
                               .arg(at.y())
                               .arg(at.width())
                               .arg(at.height()));
                },
                Qt::QueuedConnection);
        } else if (event->type() == QEvent::Hide) {
            report(QStringLiteral("hidden"));
        }
        return QObject::eventFilter(watched, event);
    }
};

// Reports the tray menu put up, where and with which entries, and taken down.
class MenuReporter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = static_cast<QMenu*>(watched);
        if (event->type() == QEvent::Show) {
            QMetaObject::invokeMethod(
                menu,
                [menu] {
                    QStringList labels;
                    for (const QAction* action : menu->actions())
                        if (!action->isSeparator())
                            labels << action->text();
                    report(QStringLiteral("menu %1 %2: %3")
                               .arg(menu->x())
                               .arg(menu->y())
                               .arg(labels.join(", ")));
                },
                Qt::QueuedConnection);
        } else if (event->type() == QEvent::Hide) {
            report(QStringLiteral("menu hidden"));
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelmora"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (QCoreApplication::arguments().contains(QStringLiteral("--application")))
        return runApplication();

    pelmora::testing::ModelHarness harness;
    auto processes = std::make_shared<pelmora::fake::FakeProcesses>();
    auto machine = calmMachine();
    pelmora::testing::addUserProcess(*processes, harness.clock->now() - 600, 700, "builder",
                                     std::uint64_t{300} << 20);
    harness.start(processes, machine);
    if (!harness.settle(1)) {
        report(QStringLiteral("no sample"));
        return 2;
    }

    Probe probe(harness, *machine);
    auto bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/Probe"), &probe, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.pelmora.TrayProbe"))) {
        report(QStringLiteral("no bus"));
        return 2;
    }

    pelmora::TrayIcon tray(panelParts(*harness.model), harness.model->settings(),
                           QStringLiteral(PELMORA_BUILD_ICONS));
    PanelReporter reporter;
    tray.panel()->installEventFilter(&reporter);
    MenuReporter menuReporter;
    tray.menu()->installEventFilter(&menuReporter);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { report(QStringLiteral("quitting")); });
    QObject::connect(&tray, &pelmora::TrayIcon::mainWindowRequested,
                     [] { report(QStringLiteral("main window requested")); });
    QObject::connect(&tray, &pelmora::TrayIcon::settingsRequested,
                     [] { report(QStringLiteral("settings requested")); });
    report(QStringLiteral("ready %1").arg(pelmora::TrayIcon::available() ? "tray" : "no-tray"));
    return app.exec();
}

#include "TrayProbe.moc"
