#include "core/platform/linux/Files.h"

#include "core/text/Text.h"

#include <algorithm>
#include <charconv>

namespace pelmora::linux_ {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

} // namespace

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> result;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        std::size_t start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        if (i > start)
            result.push_back(line.substr(start, i - start));
    }
    return result;
}

std::optional<std::uint64_t> parseNumber(std::string_view text, int base) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<std::string_view> valueOf(std::string_view content, std::string_view key, char separator) {
    // Called for a few keys of every process on every pass: scans without splitting the whole text.
    for (std::size_t at = 0; at < content.size();) {
        auto end = std::min(content.find('\n', at), content.size());
        auto line = content.substr(at, end - at);
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == separator)
            return line.substr(key.size() + 1);
        at = end + 1;
    }
    return std::nullopt;
}

namespace {

std::optional<std::uint64_t> firstNumber(std::optional<std::string_view> value) {
    if (!value)
        return std::nullopt;
    auto parts = fields(*value);
    return parts.empty() ? std::nullopt : parseNumber(parts[0]);
}

} // namespace

std::optional<std::uint64_t> kilobytes(std::string_view content, std::string_view key) {
    auto value = firstNumber(valueOf(content, key));
    if (!value)
        return std::nullopt;
    return *value * 1024;
}

std::optional<std::uint64_t> counter(std::string_view content, std::string_view key) {
    return firstNumber(valueOf(content, key, ' '));
}

std::vector<int> parseCpuList(std::string_view text) {
    std::vector<int> cpus;
    while (!text.empty()) {
        auto comma = text.find(',');
        auto item = text::trimmed(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        auto dash = item.find('-');
        auto first = parseNumber(item.substr(0, dash));
        auto last = dash == std::string_view::npos ? first : parseNumber(item.substr(dash + 1));
        if (!first || !last || *last < *first || *last > 65535)
            continue;
        for (auto cpu = *first; cpu <= *last; ++cpu)
            cpus.push_back(static_cast<int>(cpu));
    }
    return cpus;
}

} // namespace pelmora::linux_
