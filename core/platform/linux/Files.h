#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora::linux_ {

// The whole content of a file; none when it cannot be opened or read. A read that does not fill the
// buffer ends it: files of /proc and /sys give all they have at once, and /proc makes a file afresh for
// every read, the one that would only tell the end included.
std::optional<std::string> readFile(const std::string& path);
// The target of a symbolic link; none when it is not one or cannot be read.
std::optional<std::string> readLink(const std::string& path);
struct FolderEntry {
    std::string name;
    std::uint64_t inode = 0;
};
// The entries of a folder but "." and "..", in the order the file system lists them; empty when unreadable.
std::vector<FolderEntry> folderEntries(const std::string& path);

// The pieces of a text between separators; a last piece without its separator counts too.
std::vector<std::string_view> split(std::string_view text, char separator);
// Fields of a line separated by blanks, tabs or line ends.
std::vector<std::string_view> fields(std::string_view line);
// A whole decimal or hexadecimal number; none for anything else.
std::optional<std::uint64_t> parseNumber(std::string_view text, int base = 10);
// What follows the key and the separator on the line "Key: value" of a file such as /proc/meminfo
// (" 1234 kB"), or "key value" of /proc/vmstat with separator ' '.
std::optional<std::string_view> valueOf(std::string_view content, std::string_view key, char separator = ':');
// The first number after the key, in bytes for a figure in kB.
std::optional<std::uint64_t> kilobytes(std::string_view content, std::string_view key);
std::optional<std::uint64_t> counter(std::string_view content, std::string_view key);
// A CPU list such as "0-3,8,10-11".
std::vector<int> parseCpuList(std::string_view text);

} // namespace pelmora::linux_
