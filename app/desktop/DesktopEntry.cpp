#include "app/desktop/DesktopEntry.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace pelmora {

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The escapes of string values: \s, \n, \t, \r and \\.
std::string unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (char next = value[++i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            out += next == '\\' ? "\\" : std::string{'\\', next};
        }
    }
    return out;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream content;
    content << in.rdbuf();
    return parse(content.str());
}

std::optional<DesktopEntry> DesktopEntry::parse(std::string_view content) {
    // The first value of each key counts; localised keys ("Name[de]") are keys of their own.
    std::map<std::string, std::string, std::less<>> values;
    bool found = false;
    bool inGroup = false;
    while (!content.empty()) {
        std::size_t end = content.find('\n');
        std::string_view line = trim(content.substr(0, end));
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            found = found || inGroup;
            continue;
        }
        std::size_t equals = line.find('=');
        if (inGroup && equals != std::string_view::npos)
            values.try_emplace(std::string(trim(line.substr(0, equals))),
                               unescape(trim(line.substr(equals + 1))));
    }
    if (!found)
        return std::nullopt;
    DesktopEntry entry;
    entry.type = values["Type"];
    entry.name = values["Name"];
    entry.exec = values["Exec"];
    entry.path = values["Path"];
    entry.hidden = values["Hidden"] == "true";
    return entry;
}

std::optional<std::vector<std::string>> DesktopEntry::command(std::string_view exec) {
    std::vector<std::string> arguments;
    std::string current;
    // Whether the argument holds anything but field codes: "%U" alone stands for no argument at all.
    bool started = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (c == '%' && i + 1 < exec.size()) {
            if (exec[++i] == '%') {
                current += '%';
                started = true;
            }
            continue;
        }
        if (quoted) {
            if (c == '"')
                quoted = false;
            else if (c == '\\' && i + 1 < exec.size() &&
                     std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos)
                current += exec[++i];
            else
                current += c;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (started)
                arguments.push_back(std::move(current));
            current.clear();
            started = false;
        } else if (c == '"') {
            quoted = true;
            started = true;
        } else {
            current += c;
            started = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (started)
        arguments.push_back(std::move(current));
    if (arguments.empty())
        return std::nullopt;
    return arguments;
}

std::optional<std::string> DesktopEntry::fileID(const std::filesystem::path& file) {
    if (file.extension() != ".desktop" || file.stem().empty())
        return std::nullopt;
    constexpr std::string_view folder = "/applications/";
    std::string text = file.lexically_normal().replace_extension().string();
    std::size_t at = text.rfind(folder);
    std::string id = at == std::string::npos ? file.stem().string() : text.substr(at + folder.size());
    std::replace(id.begin(), id.end(), '/', '-');
    return id;
}

} // namespace pelmora
