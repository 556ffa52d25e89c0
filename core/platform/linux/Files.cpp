#include "core/platform/linux/Files.h"

#include "core/platform/linux/UniqueFd.h"
#include "core/text/Text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmora::linux_ {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// A file that reports no size, as those of /proc do, to its end. A read may stop short of it: a file of
// many records (net/tcp, smaps) gives about a page per read.
std::optional<std::string> readUnsized(int fd, std::size_t limit, std::error_code& error) {
    // A pass reads thousands of small files: one buffer per thread spares an allocation for each.
    thread_local std::vector<char> buffer(16384);
    std::size_t used = 0;
    for (;;) {
        if (used == buffer.size())
            buffer.resize(buffer.size() * 2);
        ssize_t n = ::read(fd, buffer.data() + used, buffer.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = lastError();
            return std::nullopt;
        }
        if (n == 0)
            return std::string(buffer.data(), used);
        used += static_cast<std::size_t>(n);
        if (used > limit) {
            error = std::make_error_code(std::errc::file_too_large);
            return std::nullopt;
        }
    }
}

// From `offset` to the end, at most `limit` bytes; one more when the file grew past the limit.
std::optional<std::string> readSized(int fd, std::uint64_t size, std::uint64_t offset, std::size_t limit,
                                     std::error_code& error) {
    std::string out;
    // A byte of room beyond what fstat told, to see the end or that the file grew.
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, limit)) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == out.size()) {
            if (used > limit)
                break;
            out.resize(std::min(out.size() * 2, limit + 1));
        }
        ssize_t n = ::pread(fd, out.data() + used, out.size() - used, static_cast<off_t>(offset + used));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = lastError();
            return std::nullopt;
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    return out;
}

std::optional<std::string> readChecked(const std::string& path, std::size_t limit, Overflow overflow,
                                       std::error_code& error) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0) {
        error = lastError();
        return std::nullopt;
    }
    if (S_ISDIR(status.st_mode))
        error = std::make_error_code(std::errc::is_a_directory);
    else if (!S_ISREG(status.st_mode))
        error = std::make_error_code(std::errc::invalid_argument);
    auto size = static_cast<std::uint64_t>(status.st_size);
    if (!error && size > limit && overflow == Overflow::refuse)
        error = std::make_error_code(std::errc::file_too_large);
    if (error)
        return std::nullopt;
    if (size == 0)
        return readUnsized(fd.get(), limit, error);
    auto bytes = readSized(fd.get(), size, size > limit ? size - limit : 0, limit, error);
    // It grew past the limit while being read.
    if (bytes && bytes->size() > limit) {
        if (overflow == Overflow::refuse) {
            error = std::make_error_code(std::errc::file_too_large);
            return std::nullopt;
        }
        bytes->resize(limit);
    }
    return bytes;
}

} // namespace

std::optional<std::string> readFile(const std::string& path, std::size_t limit, Overflow overflow,
                                    std::error_code* error) {
    std::error_code reason;
    auto content = readChecked(path, limit, overflow, reason);
    if (error)
        *error = reason;
    return content;
}

std::error_code writeFileAtomically(const std::string& file, std::string_view bytes, Access access) {
    auto slash = file.rfind('/');
    std::string folder = slash == std::string::npos ? "" : file.substr(0, slash + 1);
    std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
    thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string temporary;
    UniqueFd fd;
    // A name nobody holds, created here and now: O_EXCL never opens what another made.
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temporary = folder + "." + name + ".";
        for (int i = 0; i < 8; ++i)
            temporary += letters[random() % (sizeof letters - 1)];
        fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        access == Access::ownerOnly ? 0600 : 0666));
        if (!fd && errno != EEXIST)
            return lastError();
    }
    if (!fd)
        return lastError();
    std::error_code error;
    // The umask may allow less than 0600 but never more; the mode is the owner's from the first byte.
    if (access == Access::ownerOnly && ::fchmod(fd.get(), 0600) != 0)
        error = lastError();
    for (std::string_view rest = bytes; !error && !rest.empty();) {
        ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n < 0 ? lastError() : std::make_error_code(std::errc::io_error);
        else
            rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (!error && ::fsync(fd.get()) != 0)
        error = lastError();
    if (!fd.close() && !error)
        error = lastError();
    if (!error && ::rename(temporary.c_str(), file.c_str()) != 0)
        error = lastError();
    if (error)
        ::unlink(temporary.c_str());
    return error;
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
