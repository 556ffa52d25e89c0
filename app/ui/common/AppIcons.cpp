#include "app/ui/common/AppIcons.h"

#include "core/platform/linux/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>

#include <array>
#include <string_view>
#include <unordered_map>

// Resources of a static library are linked in only when something names them.
static void loadUiResources() {
    static const bool loaded = [] {
        Q_INIT_RESOURCE(pelmora_ui);
        return true;
    }();
    (void)loaded;
}

namespace pelmora::AppIcons {

namespace {

// Far above any icon; an SVG of a few hundred kilobytes is already large.
constexpr off_t iconFileLimit = 4 << 20;
constexpr std::array<const char*, 3> extensions{".png", ".svg", ".xpm"};

// A regular file (a FIFO or a device would block its reader) of a sane size.
bool readable(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_size <= iconFileLimit;
}

QIcon fromFiles(const QStringList& files) {
    QIcon icon;
    for (const QString& file : files)
        icon.addFile(file);
    return icon;
}

// That folder in each of the XDG data folders.
QStringList inDataFolders(const QString& name) {
    QStringList folders;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << data + u'/' + name;
    return folders;
}

// The themes to look in, most wanted first.
QStringList themes() {
    QStringList names;
    for (const QString& name : {QIcon::themeName(), QIcon::fallbackThemeName(), QStringLiteral("hicolor")})
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    return names;
}

// The icon of that name from the theme, or `otherwise`.
QIcon themed(const QString& name, const QIcon& otherwise) {
    auto folders =
        QStringList{QDir::homePath() + QStringLiteral("/.icons")} + inDataFolders(QStringLiteral("icons"));
    auto files = themedFiles(name, folders, themes());
    if (files.isEmpty())
        files = themedFiles(name, inDataFolders(QStringLiteral("pixmaps")), {});
    return files.isEmpty() ? otherwise : fromFiles(files);
}

QIcon resource(const char* file) {
    loadUiResources();
    return QIcon(QStringLiteral(":/pelmora/icons/") + QLatin1String(file));
}

QIcon fromEntry(const std::string& path) {
    auto entry = linux_::loadDesktopEntry(path);
    std::string_view name = entry ? std::string_view(entry->icon) : std::string_view();
    if (name.empty())
        return symbol(Symbol::application);
    QString icon = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // An entry may name a FIFO or a device, whose reading would never end.
    if (QDir::isAbsolutePath(icon))
        return readable(icon) ? QIcon(icon) : symbol(Symbol::application);
    // Old entries name the file of a themed icon with its extension.
    for (const char* extension : extensions)
        if (icon.endsWith(QLatin1String(extension)))
            icon.chop(4);
    return themed(icon, symbol(Symbol::application));
}

QIcon lookUp(Symbol symbol) {
    switch (symbol) {
    case Symbol::application:
        return themed(QStringLiteral("application-x-executable"), resource("application.svg"));
    case Symbol::terminal:
        return themed(QStringLiteral("utilities-terminal"), resource("terminal.svg"));
    case Symbol::settings:
        return themed(QStringLiteral("preferences-system"), resource("settings.svg"));
    case Symbol::quit:
        return themed(QStringLiteral("system-shutdown"), resource("quit.svg"));
    }
    return {};
}

} // namespace

QIcon icon(const std::string& desktopEntryPath) {
    static std::unordered_map<std::string, QIcon> icons;
    if (auto known = icons.find(desktopEntryPath); known != icons.end())
        return known->second;
    return icons.emplace(desktopEntryPath, fromEntry(desktopEntryPath)).first->second;
}

QIcon symbol(Symbol symbol) {
    // Looked up once: a lookup reads the theme's folders.
    static std::unordered_map<Symbol, QIcon> known;
    if (auto found = known.find(symbol); found != known.end())
        return found->second;
    return known.emplace(symbol, lookUp(symbol)).first->second;
}

QIcon themed(std::string_view name) {
    // Every name the views ask for, with the drawing of ours that stands in for it.
    static constexpr std::pair<std::string_view, const char*> drawings[] = {
        {"folder", "folder.svg"},
        {"view-list-details", "list.svg"},
        {"view-filter", "filter.svg"},
        {"document-open-recent", "history.svg"},
        {"office-chart-bar", "chart.svg"},
        {"emblem-ok-symbolic", "done.svg"},
        {"preferences-other", "rules.svg"},
        {"vcs-merge", "merged.svg"},
        {"view-right-pane", "pane.svg"},
        {"user-trash", "trash.svg"},
        {"list-add", "add.svg"},
        {"document-send", "share.svg"},
        {"view-visible", "show.svg"},
        {"dialog-warning", "warning.svg"},
        {"edit-select", "select.svg"},
    };
    const char* drawing = "application.svg";
    for (const auto& [known, file] : drawings)
        if (known == name)
            drawing = file;
    return QIcon::fromTheme(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                            resource(drawing));
}

QIcon tray(bool memoryTight) {
    return resource(memoryTight ? "tray-tight.svg" : "tray-normal.svg");
}

QStringList themedFiles(const QString& name, const QStringList& folders, const QStringList& themes) {
    auto inFolder = [&name](const QString& folder) {
        QStringList files;
        for (const char* extension : extensions)
            if (QString file = folder + u'/' + name + QLatin1String(extension); readable(file))
                files << file;
        return files;
    };
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    if (themes.isEmpty()) {
        QStringList files;
        for (const QString& folder : folders)
            files << inFolder(folder);
        return files;
    }
    const auto subfolders = QDir::Dirs | QDir::NoDotAndDotDot;
    for (const QString& theme : themes) {
        QStringList files;
        for (const QString& folder : folders) {
            QDir themeFolder(folder + u'/' + theme);
            for (const QString& first : themeFolder.entryList(subfolders, QDir::Name)) {
                QDir level(themeFolder.filePath(first));
                for (const QString& second : level.entryList(subfolders, QDir::Name))
                    files << inFolder(level.filePath(second));
            }
        }
        if (!files.isEmpty())
            return files;
    }
    return {};
}

} // namespace pelmora::AppIcons
