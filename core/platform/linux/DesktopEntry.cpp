#include "core/platform/linux/DesktopEntry.h"

namespace pelmora::linux_ {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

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

bool isFieldCode(std::string_view arg) {
    static constexpr std::string_view codes = "fFuUdDnNickvm";
    return arg.size() == 2 && arg[0] == '%' && codes.find(arg[1]) != std::string_view::npos;
}

std::string literalPercents(std::string arg) {
    for (auto at = arg.find("%%"); at != std::string::npos; at = arg.find("%%", at + 1))
        arg.erase(at, 1);
    return arg;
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
        auto line = trim(text.substr(0, end));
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
            keys.emplace(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
    }
    if (!found)
        return std::nullopt;
    return keys;
}

std::optional<DesktopEntry> parseDesktopEntry(std::string_view text) {
    auto keys = keyFileGroup(text, "Desktop Entry");
    if (!keys)
        return std::nullopt;
    auto value = [&](std::string_view key) {
        auto it = keys->find(key);
        return it == keys->end() ? std::string_view{} : it->second;
    };
    DesktopEntry entry;
    entry.type = unescape(value("Type"));
    entry.name = unescape(value("Name"));
    entry.icon = unescape(value("Icon"));
    entry.exec = unescape(value("Exec"));
    entry.tryExec = unescape(value("TryExec"));
    entry.terminal = value("Terminal") == "true";
    entry.hidden = value("Hidden") == "true";
    return entry;
}

std::optional<std::vector<std::string>> execArguments(std::string_view exec) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false;
    auto finish = [&] {
        if (inArg && !isFieldCode(current))
            args.push_back(literalPercents(std::move(current)));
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
        if (!(*args)[i].empty() && !(*args)[i].starts_with('-')) {
            result.operand = (*args)[i];
            break;
        }
    }
    return result;
}

} // namespace pelmora::linux_
