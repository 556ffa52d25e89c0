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
    // Only a regular file: an entry may name a FIFO or a device, whose reading would never end.
    if (QFileInfo(icon).isAbsolute())
        return QFileInfo(icon).isFile() ? QIcon(icon) : symbol(Symbol::application);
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

} // namespace pelmora::AppIcons
