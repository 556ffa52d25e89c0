#include "app/model/RulesFileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace pelmora {

namespace {

// Far above any rule list a person keeps; a larger file is not read into memory at all.
constexpr std::size_t rulesFileLimit = 1 << 20;

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Why the file is not one to read; none for a regular file within the limit.
std::error_code unreadable(int fd) {
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return lastError();
    if (S_ISDIR(status.st_mode))
        return std::make_error_code(std::errc::is_a_directory);
    if (!S_ISREG(status.st_mode))
        return std::make_error_code(std::errc::invalid_argument);
    if (static_cast<std::uint64_t>(status.st_size) > rulesFileLimit)
        return std::make_error_code(std::errc::file_too_large);
    return {};
}

} // namespace

std::optional<std::string> readRulesFile(const std::filesystem::path& file, std::error_code& error) {
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = lastError();
        return std::nullopt;
    }
    std::string bytes;
    error = unreadable(fd);
    char buffer[65536];
    while (!error) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno != EINTR)
                error = lastError();
            continue;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        // It grew since it was measured.
        if (bytes.size() > rulesFileLimit)
            error = std::make_error_code(std::errc::file_too_large);
    }
    ::close(fd);
    if (error)
        return std::nullopt;
    return bytes;
}

} // namespace pelmora
