#pragma once

#include "core/platform/linux/Backend.h"

#include "core/text/Locale.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pelmora::linux_ {

using KeyFileGroup = std::unordered_map<std::string_view, std::string_view>;

// The raw keys and values of one group of a key file (desktop entries, .flatpak-info); none when the
// group is missing. The first of a repeated key counts.
std::optional<KeyFileGroup> keyFileGroup(std::string_view text, std::string_view group);

// The keys of a desktop file's [Desktop Entry] group that identify and start an app, unescaped.
struct DesktopEntry {
    std::string type;
    // In the language of the locale it was read for (Name[de_DE], then Name[de]), else the plain Name.
    std::string name;
    std::string icon;
    std::string exec;
    std::string tryExec;
    // The window class its windows carry, "" when the entry names none.
    std::string startupWMClass;
    // Working folder to start the program in; "" for none.
    std::string path;
    bool terminal = false;
    // The entry counts as deleted.
    bool hidden = false;
    // Left out of menus: a helper or handler entry rather than the app's face.
    bool noDisplay = false;
    // The desktops (XDG_CURRENT_DESKTOP names) it is meant for and those it is not; empty for none.
    std::vector<std::string> onlyShowIn;
    std::vector<std::string> notShowIn;

    // A usable application: Type=Application, an Exec, not hidden.
    bool isApplication() const { return type == "Application" && !exec.empty() && !hidden; }
    // Whether a menu on the given desktops, most specific first, shows it: the first desktop
    // named in OnlyShowIn or NotShowIn decides; when none is, only an entry without OnlyShowIn is shown.
    bool shownOn(const std::vector<std::string>& desktops) const;
};

// Far above any real entry; a larger file is not one.
inline constexpr std::size_t desktopEntryLimit = 256 * 1024;

// None when the text has no [Desktop Entry] group. Without a locale the name is the plain Name.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, const Locale& locale = {});
// None when the file cannot be read, is not a regular file of at most desktopEntryLimit bytes, or has no
// [Desktop Entry] group.
std::optional<DesktopEntry> loadDesktopEntry(const std::string& file, const Locale& locale = {});

// The program and its arguments from an unescaped Exec value: quoting undone, field codes (%f, %U, ...)
// removed, an argument made of field codes alone dropped, "%%" made "%". None when a quote is left open
// or nothing is left to run.
std::optional<std::vector<std::string>> execArguments(std::string_view exec);

// The program an Exec value starts, past an "env" prefix with its options and assignments, the
// first operand given to it (the script or file an interpreter runs), "" when there is none, and the
// options given to it, as written.
struct ExecProgram {
    std::string program;
    std::string operand;
    std::vector<std::string> options;
};
std::optional<ExecProgram> execProgram(std::string_view exec);

// The desktop file id of an entry file: its path below an "applications" folder with "/" turned into
// "-", else its file name, without ".desktop". None for a file of another kind.
std::optional<std::string> desktopFileId(const std::string& file);

} // namespace pelmora::linux_
