#pragma once

#include <QIcon>

#include <string>
#include <string_view>

// The icons the views show: apps' own icons and the few symbols of the interface, each from the
// desktop's icon theme with our own drawing where the theme has none.
namespace pelmora::AppIcons {

// The icon of the app whose desktop entry is at that path, from the entry's Icon= (a name in the icon
// theme or a file); a plain application icon when there is none. Asked once per path for the whole
// run, so an entry that changes later keeps its first icon. Main thread only.
QIcon icon(const std::string& desktopEntryPath);

enum class Symbol { application, terminal, settings, quit };
QIcon symbol(Symbol symbol);

// The icon of that freedesktop name in the desktop's theme, else our own drawing for it; one of ours
// is there for every name the views use, and the plain application icon for any other.
QIcon themed(std::string_view name);

// The tray's own icon, normal or for memory that is tight; never from the theme.
QIcon tray(bool memoryTight);

// The files of a themed icon, found here rather than by Qt, whose loader would open a FIFO or read a
// file of any size: the first theme of `themes` that has the name under one of the folders (each holding
// themes), its files in size or context folders two levels down; the folders alone (pixmaps) last.
// Only regular files of a sane size count.
QStringList themedFiles(const QString& name, const QStringList& folders, const QStringList& themes);

} // namespace pelmora::AppIcons
