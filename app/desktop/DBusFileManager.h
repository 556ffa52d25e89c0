#pragma once

#include "app/model/platform/FileManager.h"

#include <QDBusConnection>
#include <QObject>

namespace pelmora {

// The file manager that owns org.freedesktop.FileManager1 on the session bus, or that the bus starts
// for it: ShowFolders for a folder, ShowItems for anything else. Where no file manager answers, the
// folder (a file's own folder) opens with xdg-open. A file opens with xdg-open.
class DBusFileManager final : public QObject, public FileManager {
    Q_OBJECT

public:
    explicit DBusFileManager(QDBusConnection bus = QDBusConnection::sessionBus());

    void show(const std::filesystem::path& path) override;
    void open(const std::filesystem::path& path) override;

private:
    QDBusConnection m_bus;
};

} // namespace pelmora
