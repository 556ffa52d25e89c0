#pragma once

#include "core/platform/AppResolver.h"

#include <QIcon>
#include <QPalette>

#include <cstdint>
#include <functional>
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

    // The icon of that name from the desktop's theme, found by themedFiles, or `otherwise`.
    static QIcon fromTheme(const QString& name, const QIcon& otherwise);

    // A symbol of the interface, all in one colour as symbolic icons are: the theme's symbolic icon of
    // that freedesktop name (name-symbolic) where it has one, else our own drawing at that resource path.
    // It is drawn in the application palette's colour of the moment it is painted: the text's, the
    // highlighted text's on a selected row, the disabled text's when disabled.
    static QIcon symbolic(std::string_view name, const QString& drawing);
    // The shape of the icon, drawn as symbolic() draws its symbols.
    static QIcon tinted(const QIcon& shape);
    // The symbol of that name with our own drawing for it; one of ours is there for every name the views
    // use, and for any other the plain application drawing stands in, as it is.
    static QIcon themed(std::string_view name);

    // The tray's own icon, the chip, or while memory is tight the filled chip with an exclamation mark.
    // By name, a symbolic icon that trays draw in their own colours, shipped in packaging/icons; its
    // file under the folder of themes that holds it. Drawn, for trays that take pixmaps, in colours that
    // stand out from any panel: a light glyph, amber while memory is tight, in a dark outline.
    static QString trayName(bool memoryTight);
    static QString trayFile(const QString& themeFolder, bool memoryTight);
    static QIcon tray(bool memoryTight);

    // The files of a themed icon, found here rather than by Qt, whose loader would open a FIFO or read a
    // file of any size: the first theme of `themes` that has the name under one of the folders (each
    // holding themes), its files in size or context folders two levels down; the folders alone (pixmaps)
    // last. Only regular files of a sane size count.
    static QStringList themedFiles(const QString& name, const QStringList& folders,
                                   const QStringList& themes);

    // Qt's icon loader opens a theme's index.theme and icon-theme.cache wherever it finds them: a FIFO
    // there would block it for good, a huge index fill memory. The search paths to give it instead of
    // `paths`, each folder of themes as it is when all its themes are sane, else a folder made under
    // `shadowRoot()` (asked only then) that links to its sane themes alone; and the theme folders left
    // out.
    struct ThemeSearch {
        QStringList paths;
        QStringList leftOut;
    };
    static ThemeSearch saneThemeSearch(const QStringList& paths, const std::function<QString()>& shadowRoot);
    // Gives Qt's icon loader only sane theme folders, for the whole run; the theme folders left out.
    // Called before the first icon is looked up in a theme.
    static QStringList keepThemesSafe();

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
