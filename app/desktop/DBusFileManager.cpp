#include "app/desktop/DBusFileManager.h"
#include "app/desktop/DesktopLog.h"

#include "core/platform/linux/Spawn.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <system_error>

namespace pelmora {

namespace {

const QString service = QStringLiteral("org.freedesktop.FileManager1");
const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString interface = QStringLiteral("org.freedesktop.FileManager1");

QString uri(const std::filesystem::path& path) {
    return QUrl::fromLocalFile(QFile::decodeName(path.c_str())).toString(QUrl::FullyEncoded);
}

// Detached and without a shell: the path reaches xdg-open as one argument, whatever it holds. Through
// spawn, so that the app it starts gets the user's limits rather than Pelmora's.
void xdgOpen(const std::filesystem::path& path) {
    QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        qCWarning(desktopLog) << "Nothing to open" << uri(path) << "with: xdg-open is missing";
        return;
    }
    linux_::SpawnOptions options;
    options.executable = QFile::encodeName(program).toStdString();
    options.arguments = {"xdg-open", uri(path).toStdString()};
    options.detach = linux_::SpawnOptions::Detach::orphan;
    std::error_code error;
    if (!linux_::spawn(options, &error))
        qCWarning(desktopLog) << "xdg-open could not be started:" << QString::fromStdString(error.message());
}

} // namespace

DBusFileManager::DBusFileManager(QDBusConnection bus) : m_bus(std::move(bus)) {}

void DBusFileManager::show(const std::filesystem::path& path) {
    std::error_code error;
    bool folder = std::filesystem::is_directory(path, error);
    auto fallback = folder ? path : path.parent_path();
    if (!m_bus.isConnected()) {
        xdgOpen(fallback);
        return;
    }
    auto message = QDBusMessage::createMethodCall(
        service, objectPath, interface, folder ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"));
    message << QStringList{uri(path)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [fallback](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (call->isError()) {
            qCDebug(desktopLog).noquote() << "The file manager did not answer:" << call->error().message()
                                          << "- opening the folder with xdg-open";
            xdgOpen(fallback);
        }
    });
}

void DBusFileManager::open(const std::filesystem::path& path) {
    xdgOpen(path);
}

} // namespace pelmora
