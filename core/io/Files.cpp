#include "core/io/Files.h"

#include "core/io/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmora::io {

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Writes all of `bytes`, however many writes it takes.
std::error_code writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return lastError();
        if (n == 0)
            return std::make_error_code(std::errc::io_error);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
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

// Opened without waiting and checked on the open descriptor, so that a FIFO or a device put where a
// file is expected cannot block the reader; none for anything but a file, with the reason in `error`.
UniqueFd openFile(const std::string& path, struct stat& status, std::error_code& error) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd || ::fstat(fd.get(), &status) != 0) {
        error = lastError();
        return {};
    }
    if (S_ISDIR(status.st_mode))
        error = std::make_error_code(std::errc::is_a_directory);
    else if (!S_ISREG(status.st_mode))
        error = std::make_error_code(std::errc::invalid_argument);
    return error ? UniqueFd() : std::move(fd);
}

std::optional<std::string> readChecked(const std::string& path, std::size_t limit, Overflow overflow,
                                       std::error_code& error) {
    struct stat status {};
    UniqueFd fd = openFile(path, status, error);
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

std::error_code readLines(const std::string& path, std::size_t longest,
                          const std::function<void(std::string_view line)>& line) {
    struct stat status {};
    std::error_code error;
    UniqueFd fd = openFile(path, status, error);
    if (error)
        return error;
    constexpr std::size_t piece = 1 << 16;
    // The line read so far; dropped, and the rest of it skipped, once it is too long.
    std::string pending;
    bool skipping = false;
    std::vector<char> buffer(piece);
    auto take = [&](std::string_view part, bool ends) {
        if (!skipping && pending.size() + part.size() > longest) {
            skipping = true;
            pending.clear();
        }
        if (!skipping) {
            if (ends && pending.empty()) {
                if (!part.empty())
                    line(part);
            } else {
                pending.append(part);
                if (ends && !pending.empty())
                    line(pending);
            }
        }
        if (ends) {
            pending.clear();
            skipping = false;
        }
    };
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return lastError();
        if (n == 0)
            break;
        std::string_view text(buffer.data(), static_cast<std::size_t>(n));
        for (auto end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
            take(text.substr(0, end), true);
            text.remove_prefix(end + 1);
        }
        take(text, false);
    }
    take({}, true);
    return {};
}

namespace {

constexpr std::size_t temporarySuffix = 8;
constexpr char temporaryLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string folderOf(const std::string& file) {
    auto slash = file.rfind('/');
    return slash == std::string::npos ? "" : file.substr(0, slash + 1);
}

bool isPresent(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

} // namespace

std::string linkTarget(const std::string& path) {
    std::string file = path;
    // As many links as the kernel follows; a longer chain or a loop is written over where it starts.
    for (int hop = 0; hop < 40; ++hop) {
        auto target = readLink(file);
        if (!target || target->empty())
            return file;
        file = target->front() == '/' ? *target : folderOf(file) + *target;
    }
    return path;
}

SetAside setAside(const std::string& path, const std::string& why) {
    constexpr int copies = 5;
    std::string file = linkTarget(path);
    auto name = [&](int n) { return file + "." + why + (n == 1 ? "" : "." + std::to_string(n)); };
    int free = 1;
    while (free <= copies && isPresent(name(free)))
        ++free;
    if (free > copies) {
        free = copies;
        for (int n = 1; n < copies; ++n)
            if (::rename(name(n + 1).c_str(), name(n).c_str()) != 0)
                return {{}, lastError()};
    }
    if (::rename(file.c_str(), name(free).c_str()) != 0)
        return {{}, lastError()};
    return {name(free), {}};
}

void removeLeftoverTemporaries(const std::string& file, double now) {
    constexpr double age = 60;
    std::string folder = folderOf(file);
    std::string prefix = "." + file.substr(folder.size()) + ".";
    for (const auto& entry : folderEntries(folder.empty() ? "." : folder)) {
        std::string_view name = entry.name;
        if (name.size() != prefix.size() + temporarySuffix || !name.starts_with(prefix) ||
            name.find_first_not_of(temporaryLetters, prefix.size()) != std::string_view::npos)
            continue;
        std::string path = folder + entry.name;
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            static_cast<double>(status.st_mtim.tv_sec) < now - age)
            ::unlink(path.c_str());
    }
}

std::error_code writeFileAtomically(const std::string& path, std::string_view bytes, Access access) {
    std::string file = linkTarget(path);
    std::string folder = folderOf(file);
    std::string name = file.substr(folder.size());
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string temporary;
    UniqueFd fd;
    // A name nobody holds, created here and now: O_EXCL never opens what another made.
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temporary = folder + "." + name + ".";
        for (std::size_t i = 0; i < temporarySuffix; ++i)
            temporary += temporaryLetters[random() % (sizeof temporaryLetters - 1)];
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
    if (!error)
        error = writeAll(fd.get(), bytes);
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

std::error_code appendLine(const std::string& file, std::string_view line) {
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd)
        return lastError();
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return lastError();
    if (!S_ISREG(status.st_mode))
        return std::make_error_code(std::errc::invalid_argument);
    std::string out;
    char last = '\n';
    if (status.st_size > 0 && ::pread(fd.get(), &last, 1, status.st_size - 1) == 1 && last != '\n')
        out += '\n';
    out += line;
    out += '\n';
    auto error = writeAll(fd.get(), out);
    // A full disk or a file size limit can stop the write anywhere: what it wrote of the line goes, so
    // that the file never ends in a torn line.
    if (error)
        while (::ftruncate(fd.get(), status.st_size) != 0 && errno == EINTR) {
        }
    return error;
}

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace pelmora::io
