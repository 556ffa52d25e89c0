#pragma once

#include "core/platform/AppResolver.h"

#include <QIcon>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pelmora {

// The icons the views show: apps' own icons and the few symbols of the interface, each from the
// desktop's icon theme with our own drawing where the theme has none. A view that shows apps keeps one:
// each icon is looked up once, and again after the apps were indexed again or the icon theme changed.
// Main thread only.
class AppIcons {
public:
    explicit AppIcons(std::shared_ptr<AppResolver> apps);

    // The icon the app at that bundle path names (a name in the icon theme or a file); a plain
    // application icon when there is none.
    QIcon icon(const std::string& bundlePath);

    enum class Symbol { application, terminal, settings, quit };
    QIcon symbol(Symbol symbol);

    // The icon of that freedesktop name in the desktop's theme, else our own drawing for it; one of ours
    // is there for every name the views use, and the plain application icon for any other.
    static QIcon themed(std::string_view name);

    // The tray's own icon, normal or for memory that is tight; never from the theme.
    static QIcon tray(bool memoryTight);

    // The files of a themed icon, found here rather than by Qt, whose loader would open a FIFO or read a
    // file of any size: the first theme of `themes` that has the name under one of the folders (each
    // holding themes), its files in size or context folders two levels down; the folders alone (pixmaps)
    // last. Only regular files of a sane size count.
    static QStringList themedFiles(const QString& name, const QStringList& folders,
                                   const QStringList& themes);

private:
    // Forgets every icon when the apps or the theme they were looked up in changed since.
    void forgetIfStale();
    QIcon fromApp(const std::string& bundlePath);

    std::shared_ptr<AppResolver> m_apps;
    std::uint64_t m_generation = 0;
    QString m_theme;
    // Bound: one per app (a desktop entry) shown, until the apps are indexed again.
    std::unordered_map<std::string, QIcon> m_icons;
    std::unordered_map<Symbol, QIcon> m_symbols;
};

} // namespace pelmora
