#include "core/platform/linux/Files.h"

#include <algorithm>
#include <charconv>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace pelmora::linux_ {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

} // namespace

std::optional<std::string> readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // A pass reads thousands of small files: one buffer per thread spares an allocation for each.
    thread_local std::vector<char> buffer(16384);
    std::size_t used = 0;
    for (;;) {
        auto room = buffer.size() - used;
        ssize_t n = ::read(fd, buffer.data() + used, room);
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        used += static_cast<std::size_t>(n);
        if (static_cast<std::size_t>(n) < room)
            break;
        buffer.resize(buffer.size() * 2);
    }
    ::close(fd);
    return std::string(buffer.data(), used);
}

std::optional<std::string> readLink(const std::string& path) {
    std::string target(256, '\0');
    for (;;) {
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

std::vector<FolderEntry> folderEntries(const std::string& path) {
    std::vector<FolderEntry> entries;
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return entries;
    while (auto* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            entries.push_back(FolderEntry{std::string(name), static_cast<std::uint64_t>(entry->d_ino)});
    }
    ::closedir(dir);
    return entries;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        auto end = text.find(separator);
        pieces.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return pieces;
}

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
        auto item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        while (!item.empty() && (item.back() == '\n' || item.back() == ' '))
            item.remove_suffix(1);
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
