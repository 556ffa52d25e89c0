#include "app/desktop/AutostartLoginItem.h"
#include "core/io/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace pelmora {

namespace {

// Far above the few lines of an entry.
constexpr std::size_t entryLimit = 1 << 20;

QString nativePath(const std::filesystem::path& path) {
    return QFile::decodeName(path.c_str());
}

} // namespace

AutostartLoginItem::AutostartLoginItem(std::filesystem::path autostartFolder, QString executable)
    : m_folder(std::move(autostartFolder)), m_executable(std::move(executable)) {}

std::filesystem::path AutostartLoginItem::file() const {
    return m_folder / "org.pelmora.Pelmora.desktop";
}

QString AutostartLoginItem::execArgument(const QString& path) {
    // Inside double quotes these four keep their meaning unless escaped; then the whole value is a
    // string of the entry format, whose own escapes apply first when it is read.
    QString quoted;
    for (QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    QString value;
    for (QChar c : u'"' + quoted + u'"') {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else if (c == u'%')
            value += QStringLiteral("%%");
        else
            value += c;
    }
    return value;
}

QString AutostartLoginItem::entry(const QString& executable) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Pelmora\n"
                          "Comment=Watch memory, swap and CPU use and get memory back\n"
                          "Exec=%1\n"
                          "Icon=org.pelmora.Pelmora\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(executable));
}

bool AutostartLoginItem::enabled() const {
    // A FIFO there would block the reader, a huge file fill memory: neither is an entry.
    auto bytes = io::readFile(file().native(), entryLimit);
    if (!bytes)
        return false;
    // Desktops switch an entry off in place rather than removing it.
    bool inEntry = false;
    for (QStringView rawLine :
         QString::fromUtf8(bytes->data(), static_cast<qsizetype>(bytes->size())).split(u'\n')) {
        QString line = rawLine.trimmed().toString();
        if (line.startsWith(u'[')) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        auto key = line.section(u'=', 0, 0).trimmed();
        auto value = line.section(u'=', 1).trimmed();
        if ((key == QStringLiteral("Hidden") && value == QStringLiteral("true")) ||
            (key == QStringLiteral("X-GNOME-Autostart-enabled") && value == QStringLiteral("false")))
            return false;
    }
    return true;
}

std::optional<std::string> AutostartLoginItem::setEnabled(bool on) {
    QString path = nativePath(file());
    if (!on) {
        QFile entryFile(path);
        if (!entryFile.exists() && !QFileInfo(path).isSymLink())
            return std::nullopt;
        if (!entryFile.remove())
            return QStringLiteral("Could not remove %1: %2").arg(path, entryFile.errorString()).toStdString();
        return std::nullopt;
    }
    QString folder = nativePath(m_folder);
    if (!QDir().mkpath(folder))
        return QStringLiteral("Could not create the folder %1.").arg(folder).toStdString();
    QSaveFile out(path);
    QByteArray bytes = entry(m_executable).toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return QStringLiteral("Could not write %1: %2").arg(path, out.errorString()).toStdString();
    return std::nullopt;
}

} // namespace pelmora
