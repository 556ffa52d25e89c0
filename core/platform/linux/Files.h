#pragma once

#include "core/platform/linux/Backend.h"

#include "core/io/Files.h"
#include "core/text/Split.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pelmora::linux_ {

using text::split;

// The file helpers the backend reads /proc, /sys and configuration folders with.
using io::defaultReadLimit;
using io::folderEntries;
using io::readFile;
using io::readLink;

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
