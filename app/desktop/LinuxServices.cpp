#include "app/desktop/LinuxServices.h"

#include "app/desktop/ActivationSource.h"
#include "app/desktop/AutostartLoginItem.h"
#include "app/desktop/DBusFileManager.h"
#include "app/desktop/DBusNotifications.h"
#include "app/desktop/GnomeShellActivations.h"
#include "app/desktop/KWinActivations.h"
#include "app/desktop/LinuxClock.h"
#include "app/desktop/LinuxRunningApps.h"
#include "app/desktop/PidfdReaper.h"
#include "app/desktop/PsiPressureEvents.h"
#include "app/desktop/SessionAnchors.h"
#include "app/desktop/SwayIpc.h"
#include "app/desktop/Syslog.h"
#include "app/desktop/WlrActivations.h"
#include "app/desktop/X11Activations.h"
#include "app/model/text/UserLocale.h"
#include "core/platform/linux/Environment.h"
#include "core/platform/linux/LinuxAppResolver.h"
#include "core/platform/linux/LinuxCommands.h"
#include "core/platform/linux/LinuxMachine.h"
#include "core/platform/linux/LinuxPriorityControl.h"
#include "core/platform/linux/LinuxProcessSignals.h"
#include "core/platform/linux/LinuxProcesses.h"
#include "core/projects/Docker.h"
#include "core/projects/Launchd.h"
#include "core/system/ProcessReader.h"

#include <QCoreApplication>

namespace pelmora {

AppLookup appLookup(std::shared_ptr<const platform::Processes> processes, std::shared_ptr<AppResolver> apps,
                    bool showsWindows) {
    return [processes, apps, showsWindows](std::int32_t pid) -> std::optional<DesktopApp> {
        ProcessReader reader(*processes);
        auto sample = reader.read(pid);
        if (!sample)
            return std::nullopt;
        auto bundlePath = showsWindows ? apps->placement(*sample).bundlePath : apps->bundlePath(*sample);
        if (!bundlePath)
            return std::nullopt;
        auto info = apps->app(*bundlePath);
        return DesktopApp{*bundlePath, info ? info->id : std::string()};
    };
}

std::shared_ptr<AppActivations> sessionActivations(const SessionTraits& session,
                                                   std::shared_ptr<const platform::Processes> processes,
                                                   std::shared_ptr<linux_::LinuxAppResolver> apps,
                                                   std::shared_ptr<SessionWindows> x11Windows) {
    ActivationSource source = chooseActivationSource(session);
    AppLookup lookup = appLookup(processes, apps, true);
    WindowApps windows(lookup, processes, apps);
    switch (source) {
    case ActivationSource::x11:
        return std::make_shared<X11Activations>(lookup, session.x11Display, std::make_shared<LinuxClock>(),
                                                std::move(x11Windows), apps);
    case ActivationSource::wlroots:
        return std::make_shared<WlrActivations>(std::move(windows), session.waylandDisplay,
                                                linux_::environment::value("SWAYSOCK").value_or(""));
    case ActivationSource::kwin:
        return std::make_shared<KWinActivations>(std::move(windows));
    case ActivationSource::gnomeShell:
        return std::make_shared<GnomeShellActivations>(std::move(windows));
    case ActivationSource::none:
        break;
    }
    qCWarning(activationsLog).noquote()
        << QStringLiteral("Nothing in this session tells which app is in front (XDG_SESSION_TYPE=%1, "
                          "XDG_CURRENT_DESKTOP=%2)")
               .arg(QString::fromStdString(session.sessionType),
                    QString::fromStdString(session.currentDesktop));
    return std::make_shared<NoActivations>();
}

std::shared_ptr<const platform::WindowList> sessionWindows(const SessionTraits& session,
                                                           std::shared_ptr<SessionWindows> x11Windows) {
    switch (chooseActivationSource(session)) {
    case ActivationSource::x11:
        return x11Windows;
    case ActivationSource::wlroots:
        if (auto socket = linux_::environment::value("SWAYSOCK"); socket && !socket->empty())
            return std::make_shared<SwayWindows>(*socket);
        return nullptr;
    default:
        return nullptr;
    }
}

AppModelServices linuxServices(const Paths& paths, std::shared_ptr<Defaults> defaults) {
    AppModelServices services;
    services.paths = paths;
    services.defaults = std::move(defaults);
    services.clock = std::make_shared<LinuxClock>();
    auto processes = std::make_shared<linux_::LinuxProcesses>();
    auto machine = std::make_shared<linux_::LinuxMachine>();
    auto resolverPaths = linux_::LinuxAppResolver::Paths::fromEnvironment();
    resolverPaths.home = paths.home().string();
    auto desktop = linux_::environment::value("XDG_CURRENT_DESKTOP").value_or("");
    auto apps = std::make_shared<linux_::LinuxAppResolver>(resolverPaths, desktop, userLocale());
    services.processes = processes;
    services.machine = machine;
    services.apps = apps;
    services.priority = std::make_shared<linux_::LinuxPriorityControl>();
    services.processSignals = std::make_shared<linux_::LinuxProcessSignals>(processes);
    services.session = std::make_shared<SessionAnchors>(linux_::LinuxDesktopSession::environmentPlaces());
    auto session = SessionTraits::current();
    auto x11Windows = std::make_shared<SessionWindows>();
    services.activations = sessionActivations(session, processes, apps, x11Windows);
    services.windows = sessionWindows(session, x11Windows);
    services.runningApps = std::make_shared<LinuxRunningApps>(processes);
    services.notifications = std::make_shared<DBusNotifications>();
    services.fileManager = std::make_shared<DBusFileManager>();
    services.loginItem =
        std::make_shared<AutostartLoginItem>(paths.autostart(), QCoreApplication::applicationFilePath());
    services.pressure =
        std::make_shared<PsiPressureEvents>([machine] { return SystemMemory::read(*machine).pressure; });
    services.log = std::make_shared<Syslog>("pelmora");
    services.launchdPIDs = [](const std::vector<ProcRow>& rows) { return Launchd::managedPIDs(rows); };
    services.commands = std::make_shared<linux_::LinuxCommands>();
    services.reaper = std::make_shared<PidfdReaper>();
    services.docker = Docker::candidates(paths.home().string());
    return services;
}

} // namespace pelmora
