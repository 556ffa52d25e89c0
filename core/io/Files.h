#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Reading and writing files safely: the portable part of talking to the file system.
namespace pelmora::io {

// Far above any file the program reads from /proc, /sys or a configuration folder.
inline constexpr std::size_t defaultReadLimit = 16 << 20;

// What a read does with a file larger than its limit.
enum class Overflow {
    refuse,
    // The last `limit` bytes: for logs that only grow, whose readers want their newest lines.
    keepEnd,
};

// The content of a regular file; none for anything else, with the reason in `error` when one is given.
// Opened without waiting and checked on the open descriptor, so that a FIFO or a device put where a file
// is expected cannot block the reader, and capped, so that a huge file cannot exhaust memory. Files that
// report no size (those of /proc) are read to their end as well.
std::optional<std::string> readFile(const std::string& path, std::size_t limit = defaultReadLimit,
                                    Overflow overflow = Overflow::refuse, std::error_code* error = nullptr);

// Hands each line of a regular file to `line`, from the first, without its line feed; a last line
// without one is handed too. Opened and checked as readFile() does, and read a piece at a time, so that
// the memory it takes depends on the longest line, not on the file: a line longer than `longest` is
// skipped whole. Empty lines are left out. Says why it could not read, empty after the last line.
std::error_code readLines(const std::string& path, std::size_t longest,
                          const std::function<void(std::string_view line)>& line);

enum class Access {
    // Readable by others as the umask allows.
    shared,
    // 0600 from its first byte.
    ownerOnly,
};

// Replaces the file with `bytes`: written to a new file ".NAME.XXXXXXXX" in the same folder, flushed to
// disk and renamed over the old one, so that a reader or a crash finds the old content or the new, never
// a part. A symbolic link is written through: the file at the end of its chain is replaced beside
// itself and the link stays. On failure the file is as it was and the error says why; empty on success.
std::error_code writeFileAtomically(const std::string& file, std::string_view bytes,
                                    Access access = Access::shared);

// The file at the end of the chain of symbolic links that starts at `path` (which need not exist);
// `path` itself when it is no link.
std::string linkTarget(const std::string& path);

// Moves a file that cannot be read as what it should be out of the way of the next write: to
// "NAME.damaged" beside it, or the first free of "NAME.damaged.2" to "NAME.damaged.5"; when all are
// taken the oldest goes and the others move up one. `why` names the copies in place of "damaged". A
// link is followed: the file it names moves. The name it was kept under, or the error.
struct SetAside {
    std::string keptAs;
    std::error_code error;
};
SetAside setAside(const std::string& file, const std::string& why = "damaged");

// Removes the temporary files that writeFileAtomically() left for `file` when the program was killed
// while writing: those last changed over a minute before `now` (seconds since 1970), which no write
// under way could still be writing.
void removeLeftoverTemporaries(const std::string& file, double now);

// The target of a symbolic link; none when it is not one or cannot be read.
std::optional<std::string> readLink(const std::string& path);
struct FolderEntry {
    std::string name;
    std::uint64_t inode = 0;
};
// The entries of a folder but "." and "..", in the order the file system lists them; empty when unreadable.
std::vector<FolderEntry> folderEntries(const std::string& path);

// Adds `line` and a line feed at the end of the file, created (0666 less the umask) when missing. A line
// torn by an earlier crash gets its line feed first, so that it spoils only itself. Anything but a
// regular file there (a FIFO would block) is left alone. The line is written whole or not at all: a write
// that fails part way is cut off again. Says why it wrote nothing.
std::error_code appendLine(const std::string& file, std::string_view line);

// Whether the path (links followed) is a regular file this process may execute.
bool isExecutableFile(const std::string& path);

} // namespace pelmora::io
