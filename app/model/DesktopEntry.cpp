#include "app/model/DesktopEntry.h"

#include <algorithm>
#include <fstream>
#include <string_view>
#include <vector>

namespace pelmora {

namespace {

std::string_view trimmed(std::string_view text) {
    auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string unescaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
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
            out += value[i];
        }
    }
    return out;
}

// Name keys from the most specific to the plain one, as desktop entries match a locale
// lang_COUNTRY.ENCODING@MODIFIER.
std::vector<std::string> nameKeys(std::string identifier) {
    for (auto& c : identifier)
        if (c == '-')
            c = '_';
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

} // namespace

std::optional<std::string> desktopEntryName(const std::string& path, const Locale& locale) {
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    auto keys = nameKeys(locale.identifier);
    std::vector<std::optional<std::string>> values(keys.size());

    bool inEntry = false;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view text = trimmed(line);
        if (text.empty() || text.front() == '#')
            continue;
        if (text.front() == '[') {
            // Other groups (actions) have names of their own; only the entry's counts.
            if (inEntry)
                break;
            inEntry = text == "[Desktop Entry]";
            continue;
        }
        auto equals = text.find('=');
        if (!inEntry || equals == std::string_view::npos)
            continue;
        auto key = trimmed(text.substr(0, equals));
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (key == keys[i] && !values[i])
                values[i] = unescaped(trimmed(text.substr(equals + 1)));
    }
    for (auto& value : values)
        if (value && !value->empty())
            return std::move(*value);
    return std::nullopt;
}

} // namespace pelmora
