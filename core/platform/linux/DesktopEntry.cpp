#include "core/platform/linux/DesktopEntry.h"

#include "core/platform/linux/Files.h"
#include "core/text/Text.h"

#include <algorithm>
#include <filesystem>

namespace pelmora::linux_ {

namespace {

// The escapes of string values; an unknown one is kept as written.
std::string unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        static constexpr std::string_view escaped = "sntr\\", meant = " \n\t\r\\";
        if (auto k = escaped.find(value[i + 1]); k != std::string_view::npos)
            out += meant[k];
        else
            out.append(value.substr(i, 2));
        ++i;
    }
    return out;
}

// The items of a list value, separated by ';' (written "\\;" inside an item), each unescaped; a
// trailing ';' ends the last item and empty items are dropped.
std::vector<std::string> unescapeList(std::string_view value) {
    std::vector<std::string> items;
    std::string item;
    auto finish = [&] {
        if (!item.empty())
            items.push_back(unescape(item));
        item.clear();
    };
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            if (value[i + 1] == ';')
                item += ';';
            else
                item.append(value.substr(i, 2));
            ++i;
        } else if (value[i] == ';') {
            finish();
        } else {
            item += value[i];
        }
    }
    finish();
    return items;
}

// The argument with its field codes expanded to nothing and "%%" made "%"; none when it is made of field
// codes alone, as "%U" without files stands for no argument at all.
std::optional<std::string> withoutFieldCodes(std::string_view arg) {
    static constexpr std::string_view codes = "fFuUdDnNickvm";
    std::string out;
    bool codesOnly = !arg.empty();
    for (std::size_t i = 0; i < arg.size(); ++i) {
        char next = i + 1 < arg.size() ? arg[i + 1] : ' ';
        if (arg[i] == '%' && next == '%') {
            ++i;
        } else if (arg[i] == '%' && codes.find(next) != std::string_view::npos) {
            ++i;
            continue;
        }
        out += arg[i];
        codesOnly = false;
    }
    if (codesOnly)
        return std::nullopt;
    return out;
}

// Name keys from the most specific to the plain one, as desktop entries match a locale
// lang_COUNTRY.ENCODING@MODIFIER.
std::vector<std::string> nameKeys(std::string identifier) {
    std::replace(identifier.begin(), identifier.end(), '-', '_');
    std::string modifier;
    if (auto at = identifier.find('@'); at != std::string::npos) {
        modifier = identifier.substr(at);
        identifier.erase(at);
    }
    if (auto dot = identifier.find('.'); dot != std::string::npos)
        identifier.erase(dot);
    std::string lang = identifier.substr(0, identifier.find('_'));

    std::vector<std::string> keys;
    auto add = [&](const std::string& tag) {
        std::string key = "Name[" + tag + "]";
        if (!tag.empty() && std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    };
    if (!modifier.empty())
        add(identifier + modifier);
    add(identifier);
    if (!modifier.empty())
        add(lang + modifier);
    add(lang);
    keys.push_back("Name");
    return keys;
}

std::string_view baseName(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

std::optional<KeyFileGroup> keyFileGroup(std::string_view text, std::string_view group) {
    KeyFileGroup keys;
    bool inGroup = false, found = false;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text::trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (inGroup)
                break;
            inGroup = line.size() == group.size() + 2 && line.back() == ']' &&
                      line.substr(1, group.size()) == group;
            found = found || inGroup;
            continue;
        }
        auto eq = line.find('=');
        if (inGroup && eq != std::string_view::npos)
            keys.emplace(text::trimmed(line.substr(0, eq)), text::trimmed(line.substr(eq + 1)));
    }
    if (!found)
        return std::nullopt;
    return keys;
}

std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, const Locale& locale) {
    auto keys = keyFileGroup(text, "Desktop Entry");
    if (!keys)
        return std::nullopt;
    auto value = [&](std::string_view key) {
        auto it = keys->find(key);
        return it == keys->end() ? std::string_view{} : it->second;
    };
    DesktopEntry entry;
    entry.type = unescape(value("Type"));
    for (const auto& key : nameKeys(locale.identifier)) {
        entry.name = unescape(value(key));
        if (!entry.name.empty())
            break;
    }
    entry.icon = unescape(value("Icon"));
    entry.exec = unescape(value("Exec"));
    entry.tryExec = unescape(value("TryExec"));
    entry.startupWMClass = unescape(value("StartupWMClass"));
    entry.path = unescape(value("Path"));
    entry.terminal = value("Terminal") == "true";
    entry.hidden = value("Hidden") == "true";
    entry.noDisplay = value("NoDisplay") == "true";
    entry.onlyShowIn = unescapeList(value("OnlyShowIn"));
    entry.notShowIn = unescapeList(value("NotShowIn"));
    return entry;
}

bool DesktopEntry::shownOn(const std::vector<std::string>& desktops) const {
    auto names = [](const std::vector<std::string>& list, const std::string& desktop) {
        return std::find(list.begin(), list.end(), desktop) != list.end();
    };
    for (const auto& desktop : desktops) {
        if (names(onlyShowIn, desktop))
            return true;
        if (names(notShowIn, desktop))
            return false;
    }
    return onlyShowIn.empty();
}

std::optional<DesktopEntry> loadDesktopEntry(const std::string& file, const Locale& locale) {
    auto text = readFile(file, desktopEntryLimit);
    if (!text)
        return std::nullopt;
    return parseDesktopEntry(*text, locale);
}

std::optional<std::vector<std::string>> execArguments(std::string_view exec) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false;
    auto finish = [&] {
        if (auto arg = inArg ? withoutFieldCodes(current) : std::nullopt)
            args.push_back(std::move(*arg));
        current.clear();
        inArg = false;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            finish();
            continue;
        }
        inArg = true;
        if (c == '"') {
            // Inside double quotes only these four are escaped.
            for (++i; i < exec.size() && exec[i] != '"'; ++i) {
                if (exec[i] == '\\' && i + 1 < exec.size() &&
                    std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos)
                    ++i;
                current += exec[i];
            }
            if (i == exec.size())
                return std::nullopt;
        } else if (c == '\'') {
            auto close = exec.find('\'', i + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            current.append(exec.substr(i + 1, close - i - 1));
            i = close;
        } else if (c == '\\' && i + 1 < exec.size()) {
            current += exec[++i];
        } else {
            current += c;
        }
    }
    finish();
    if (args.empty())
        return std::nullopt;
    return args;
}

std::optional<ExecProgram> execProgram(std::string_view exec) {
    auto args = execArguments(exec);
    if (!args)
        return std::nullopt;
    std::size_t i = 0;
    if (baseName((*args)[0]) == "env") {
        for (i = 1; i < args->size(); ++i) {
            const auto& a = (*args)[i];
            if (a == "-u" || a == "--unset" || a == "-C" || a == "--chdir")
                ++i;
            else if (!a.starts_with('-') && (a.find('=') == std::string::npos || a.starts_with('=')))
                break;
        }
        if (i >= args->size())
            return std::nullopt;
    }
    ExecProgram result;
    result.program = (*args)[i];
    for (++i; i < args->size(); ++i) {
        const auto& a = (*args)[i];
        if (a.size() > 1 && a.starts_with('-') && a != "--")
            result.options.push_back(a);
        else if (!a.empty() && !a.starts_with('-') && result.operand.empty())
            result.operand = a;
    }
    return result;
}

std::optional<std::string> desktopFileId(const std::string& file) {
    std::filesystem::path path(file);
    if (path.extension() != ".desktop" || path.stem().empty())
        return std::nullopt;
    constexpr std::string_view folder = "/applications/";
    std::string text = path.lexically_normal().replace_extension().string();
    auto at = text.rfind(folder);
    std::string id = at == std::string::npos ? path.stem().string() : text.substr(at + folder.size());
    std::replace(id.begin(), id.end(), '/', '-');
    return id;
}

} // namespace pelmora::linux_
