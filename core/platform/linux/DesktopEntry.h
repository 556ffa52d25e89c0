#pragma once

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
    std::string name;
    std::string icon;
    std::string exec;
    std::string tryExec;
    bool terminal = false;
    bool hidden = false;
};

// None when the text has no [Desktop Entry] group. Localized keys (Name[de]=) are not read.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text);

// The arguments of an Exec value with quoting undone and field codes dropped; none when a quote is
// left open or nothing remains.
std::optional<std::vector<std::string>> execArguments(std::string_view exec);

// The program an Exec value starts, past an "env" prefix with its options and assignments, and the
// first operand given to it (the script or file an interpreter runs), "" when there is none.
struct ExecProgram {
    std::string program;
    std::string operand;
};
std::optional<ExecProgram> execProgram(std::string_view exec);

} // namespace pelmora::linux_
