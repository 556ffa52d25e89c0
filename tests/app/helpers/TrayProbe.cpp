// Pelmora's tray icon on a model of fakes, for the tray test: it runs on the X server and session bus
// the test started and reports on standard output what the panel and the menu do. The test turns memory tight
// and normal again through SetTight, and moves the model's clock through Advance, on the bus
// (org.pelmora.TrayProbe, /Probe).
#include "app/support/ModelHarness.h"
#include "app/ui/panel/MenuBarPanel.h"
#include "app/ui/panel/TrayIcon.h"
#include "core/platform/fake/FakeMachine.h"
#include "core/platform/fake/FakeProcesses.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QEvent>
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

private:
    pelmora::testing::ModelHarness& m_harness;
    pelmora::fake::FakeMachine& m_machine;
};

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

    pelmora::testing::ModelHarness harness;
    auto processes = std::make_shared<pelmora::fake::FakeProcesses>();
    auto machine = std::make_shared<pelmora::fake::FakeMachine>();
    machine->memoryReading.total = std::uint64_t{16} << 30;
    machine->memoryReading.pressureLevel = 1;
    machine->perCore = std::vector<pelmora::CPUTicks>{{100, 100, 800, 0}};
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

    pelmora::TrayIcon tray(*harness.model, QStringLiteral(PELMORA_BUILD_ICONS));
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
