#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// The keys of a desktop entry's [Desktop Entry] group that starting an app needs, unescaped.
struct DesktopEntry {
    std::string type;
    std::string name;
    std::string exec;
    // Working folder to start the program in; "" for none.
    std::string path;
    // The entry counts as deleted.
    bool hidden = false;

    // None when the file cannot be read or has no [Desktop Entry] group.
    static std::optional<DesktopEntry> load(const std::filesystem::path& file);
    static std::optional<DesktopEntry> parse(std::string_view content);

    // A usable application: Type=Application, an Exec, not hidden.
    bool isApplication() const { return type == "Application" && !exec.empty() && !hidden; }

    // The program and its arguments from an unescaped Exec value: quoted arguments joined, field codes
    // (%f, %U, ...) removed, an argument made of field codes alone dropped, "%%" kept as "%". None when a
    // quote is left open or nothing is left to run.
    static std::optional<std::vector<std::string>> command(std::string_view exec);

    // The desktop file id of an entry file: its path below an "applications" folder with "/" turned
    // into "-", else its file name, without ".desktop". None for a file of another kind.
    static std::optional<std::string> fileID(const std::filesystem::path& file);
};

} // namespace pelmora
