#include "app/ui/common/AppIcons.h"

#include "core/platform/linux/DesktopEntry.h"

#include <QFileInfo>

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
    if (QFileInfo(icon).isAbsolute())
        return QFileInfo::exists(icon) ? QIcon(icon) : symbol(Symbol::application);
    // Old entries name the file of a themed icon with its extension.
    for (const char* extension : {".png", ".svg", ".xpm"})
        if (icon.endsWith(QLatin1String(extension)))
            icon.chop(4);
    QIcon themed = QIcon::fromTheme(icon);
    return themed.isNull() ? symbol(Symbol::application) : themed;
}

} // namespace

QIcon icon(const std::string& desktopEntryPath) {
    static std::unordered_map<std::string, QIcon> icons;
    if (auto known = icons.find(desktopEntryPath); known != icons.end())
        return known->second;
    return icons.emplace(desktopEntryPath, fromEntry(desktopEntryPath)).first->second;
}

QIcon symbol(Symbol symbol) {
    switch (symbol) {
    case Symbol::application:
        return QIcon::fromTheme(QStringLiteral("application-x-executable"), resource("application.svg"));
    case Symbol::terminal:
        return QIcon::fromTheme(QStringLiteral("utilities-terminal"), resource("terminal.svg"));
    case Symbol::settings:
        return QIcon::fromTheme(QStringLiteral("preferences-system"), resource("settings.svg"));
    case Symbol::quit:
        return QIcon::fromTheme(QStringLiteral("system-shutdown"), resource("quit.svg"));
    }
    return {};
}

QIcon tray(bool memoryTight) {
    return resource(memoryTight ? "tray-tight.svg" : "tray-normal.svg");
}

} // namespace pelmora::AppIcons
