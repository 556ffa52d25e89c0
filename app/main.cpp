#include "app/demo/DemoServices.h"
#include "app/desktop/FileSizeSignal.h"
#include "app/desktop/GraphicalSession.h"
#include "app/desktop/LinuxServices.h"
#include "app/desktop/QuitSignals.h"
#include "app/model/AppModel.h"
#include "app/model/Logging.h"
#include "app/model/Quitting.h"
#include "app/model/sampling/HeapTrim.h"
#include "app/model/settings/Defaults.h"
#include "app/model/storage/Paths.h"
#include "app/snapshots/Snapshots.h"
#include "app/ui/common/Accessibility.h"
#include "app/ui/common/AppStyle.h"
#include "app/ui/panel/TrayIcon.h"
#include "app/ui/shell/Application.h"
#include "app/ui/shell/FileChooser.h"
#include "app/ui/shell/LaunchArguments.h"
#include "app/ui/shell/SingleInstance.h"
#include "core/platform/linux/Environment.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace pelmora;
    HeapTrim::fixThresholds();
    ignoreFileSizeSignal();

    // What the command line asks of the program itself is answered before a display or the running copy
    // is looked for, and so is a mistake that would only show once the program ran.
    QStringList given;
    for (int i = 0; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    // Qt's file dialog, in a process apart from the window it stands over.
    if (given.size() > 1 && given[1] == DesktopFileChooser::helperOption) {
        QApplication app(argc, argv);
        AppStyle::install();
        QGuiApplication::setDesktopFileName(QStringLiteral("org.pelmora.Pelmora"));
        return DesktopFileChooser::runHelper(given.mid(2));
    }
    switch (LaunchArguments::request(given)) {
    case LaunchArguments::Request::help:
        std::fputs(qPrintable(LaunchArguments::usage()), stdout);
        return 0;
    case LaunchArguments::Request::version:
        std::printf("Pelmora %s\n", PELMORA_VERSION);
        return 0;
    case LaunchArguments::Request::run:
        break;
    }
    if (auto folder = LaunchArguments::value(given, QStringLiteral("renderSnapshots")))
        if (auto problem = Snapshots::folderProblem(folder->toStdString())) {
            std::fprintf(stderr, "pelmora: %s\n", problem->c_str());
            return 1;
        }

    if (!graphicalSessionReachable()) {
        std::fprintf(stderr, "pelmora: Pelmora needs a graphical session, and no X11 or Wayland display "
                             "could be reached.\n");
        return 1;
    }
    QApplication app(argc, argv);
    // Before anything else hears that quitting began: their waits count from it.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { Quitting::begin(); });
    AppStyle::install();
    Accessibility::install();
    forwardCoreReports();
    QApplication::setApplicationName(QStringLiteral("Pelmora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.pelmora.Pelmora"));

    QStringList arguments = QCoreApplication::arguments();
    QStringList files = LaunchArguments::files(arguments, QDir::current());

    // A copy that already runs takes the files over; this one has nothing more to do.
    SingleInstance instance;
    if (instance.claim() == SingleInstance::Claim::running) {
        QString error;
        if (!SingleInstance::handOver(QDBusConnection::sessionBus(), files, &error)) {
            std::fprintf(stderr, "pelmora: the running Pelmora did not answer: %s\n", qPrintable(error));
            return 1;
        }
        // Settings for one run only take effect when Pelmora starts.
        QStringList settings = LaunchArguments::settings(arguments);
        if (settings.isEmpty())
            return 0;
        std::fprintf(stderr,
                     "pelmora: Pelmora is already running and was brought forward; -%s was not applied. "
                     "Quit Pelmora first to start it with settings for one run.\n",
                     qPrintable(settings.join(QStringLiteral(", -"))));
        return 2;
    }

    QuitSignals quitSignals;
    Paths paths = Paths::fromEnvironment(linux_::environment::home(), linux_::environment::value);
    std::vector<std::string> commandLine;
    for (const QString& argument : arguments)
        commandLine.push_back(argument.toStdString());
    auto defaults = std::make_shared<Defaults>(paths.defaultsFile(), commandLine);
    for (const std::string& problem : defaults->argumentProblems())
        std::fprintf(stderr, "pelmora: %s\n", problem.c_str());

    Application::Options options;
    // Read once: switching the demo on or off takes a new start.
    options.demo = defaults->get(setting::demo);
    options.trayAvailable = TrayIcon::available();
    options.fileDialog = {QCoreApplication::applicationFilePath(), DesktopFileChooser::helperOption};
    AppModelServices services = linuxServices(paths, defaults);
    if (options.demo)
        services = Demo::services(std::move(services));
    services.renderSnapshots = Snapshots::renderer({services.clock, {}});
    int status = 0;
    {
        Application application(std::move(services), options);
        QObject::connect(&instance, &SingleInstance::activateRequested, &application,
                         &Application::showMainWindow);
        QObject::connect(&instance, &SingleInstance::openRequested, &application, &Application::openFiles);
        // An ending the event loop never hears of still gives lowered processes their priority back.
        ProcessControl& control = application.model().processControl();
        QuitSignals::keepLowered(control.lowered());
        QObject::connect(&control, &ProcessControl::loweredChanged, &control,
                         [&control] { QuitSignals::keepLowered(control.lowered()); });
        application.start(files);
        status = QApplication::exec();
    }
    // The model's stopped waits end from the event loop; they are let finish rather than left suspended.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return status;
}
