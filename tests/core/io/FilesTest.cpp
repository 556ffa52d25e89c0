#include "core/io/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace pelmora::io {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Every read below returns at once: one that waited for a writer would hang the test.
TEST(Files, ReadsOnlyRegularFilesWithinTheLimit) {
    TempDir dir;
    auto file = [&](const char* name, const std::string& content) {
        return dir.write(name, content).string();
    };
    auto fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto fifoLink = (dir / "fifo link").string();
    fs::create_symlink(fifo, fifoLink);

    struct Case {
        std::string path;
        std::size_t limit;
        Overflow overflow;
        std::optional<std::string> content;
        std::error_code error;
    };
    const Case cases[] = {
        {file("text", "line one\nline two\n"), 100, Overflow::refuse, "line one\nline two\n", {}},
        {file("empty", ""), 100, Overflow::refuse, "", {}},
        {file("exactly", "12345"), 5, Overflow::refuse, "12345", {}},
        {file("over", "123456"), 5, Overflow::refuse, std::nullopt,
         std::make_error_code(std::errc::file_too_large)},
        {file("log", "old\nnew\n"), 4, Overflow::keepEnd, "new\n", {}},
        {fifo, 100, Overflow::refuse, std::nullopt, std::make_error_code(std::errc::invalid_argument)},
        {fifoLink, 100, Overflow::keepEnd, std::nullopt, std::make_error_code(std::errc::invalid_argument)},
        {dir.str(), 100, Overflow::refuse, std::nullopt, std::make_error_code(std::errc::is_a_directory)},
        {"/dev/zero", 100, Overflow::keepEnd, std::nullopt,
         std::make_error_code(std::errc::invalid_argument)},
        {(dir / "absent").string(), 100, Overflow::refuse, std::nullopt,
         std::make_error_code(std::errc::no_such_file_or_directory)},
    };
    for (const auto& c : cases) {
        std::error_code error;
        EXPECT_EQ(readFile(c.path, c.limit, c.overflow, &error), c.content) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

TEST(Files, FilesOfProcReportNoSizeAndReadWhole) {
    auto status = readFile("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->starts_with("Name:"));
    EXPECT_NE(status->find("\nVmRSS:"), std::string::npos);
    // Larger than the buffer a pass starts with.
    auto maps = readFile("/proc/self/smaps");
    ASSERT_TRUE(maps);
    EXPECT_GT(maps->size(), 16384u);
    std::error_code error;
    EXPECT_EQ(readFile("/proc/self/status", 16, Overflow::refuse, &error), std::nullopt);
    EXPECT_EQ(error, std::make_error_code(std::errc::file_too_large));
}

TEST(Files, ALargeLogKeepsItsEnd) {
    TempDir dir;
    auto log = dir / "log";
    // A hole of 3 MiB, then the newest lines.
    {
        auto path = dir.write("log", "").string();
        fs::resize_file(path, 3 << 20);
        std::ofstream(path, std::ios::app) << "first\nlast\n";
    }
    auto tail = readFile(log.string(), 8, Overflow::keepEnd);
    EXPECT_EQ(tail, "st\nlast\n");
    auto whole = readFile(log.string(), 4 << 20, Overflow::keepEnd);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), (3u << 20) + 11);
    EXPECT_EQ(readFile(log.string(), 1 << 20, Overflow::refuse), std::nullopt);
}

TEST(Files, LinesAreReadAPieceAtATime) {
    TempDir dir;
    // Lines across the pieces a read takes (64 KiB), one too long to keep, no line feed at the end.
    std::string across(70'000, 'a');
    std::string tooLong(200'000, 'b');
    auto file =
        dir.write("log", "first\n\n" + across + "\n" + tooLong + "\nafter\n" + tooLong + "x\nlast").string();
    std::vector<std::string> lines;
    auto collect = [&](std::string_view line) { lines.emplace_back(line); };
    EXPECT_FALSE(readLines(file, 100'000, collect));
    EXPECT_EQ(lines, (std::vector<std::string>{"first", across, "after", "last"}));

    auto fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    lines.clear();
    EXPECT_EQ(readLines(fifo, 100, collect), std::make_error_code(std::errc::invalid_argument));
    EXPECT_EQ(readLines((dir / "absent").string(), 100, collect),
              std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(readLines(dir.str(), 100, collect), std::make_error_code(std::errc::is_a_directory));
    EXPECT_TRUE(lines.empty());
}

unsigned modeOf(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(Files, AtomicWritesReplaceTheFileWholeOrLeaveItAlone) {
    TempDir dir;
    auto file = (dir / "settings.json").string();
    auto previous = ::umask(022);
    EXPECT_FALSE(writeFileAtomically(file, "first"));
    EXPECT_EQ(testing::readFile(file), "first");
    EXPECT_EQ(modeOf(file), 0644u);
    EXPECT_FALSE(writeFileAtomically(file, "second, longer"));
    EXPECT_EQ(testing::readFile(file), "second, longer");

    // Owner-only from the first byte, also under a umask that would let others read.
    ::umask(0);
    auto secret = (dir / "secret").string();
    EXPECT_FALSE(writeFileAtomically(secret, "env", Access::ownerOnly));
    EXPECT_EQ(modeOf(secret), 0600u);
    EXPECT_FALSE(writeFileAtomically(file, "third"));
    EXPECT_EQ(modeOf(file), 0666u);
    ::umask(previous);

    // A FIFO in its place is replaced, not written into.
    auto fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(writeFileAtomically(fifo, "plain"));
    EXPECT_EQ(readFile(fifo), "plain");

    // Failures: a folder in its place, a folder that is missing. Nothing is left behind.
    dir.mkdir("folder/kept");
    EXPECT_EQ(writeFileAtomically((dir / "folder").string(), "x"),
              std::make_error_code(std::errc::is_a_directory));
    EXPECT_EQ(writeFileAtomically((dir / "missing/file").string(), "x"),
              std::make_error_code(std::errc::no_such_file_or_directory));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fifo", "folder", "secret", "settings.json"}));
}

// A file size limit stops a write where a full disk would: part of the line written (a short write),
// then EFBIG. The line is cut off again, and the next append after the fault finds a clean end.
TEST(Files, AnAppendWritesAWholeLineOrNothing) {
    TempDir dir;
    const std::string line(300, 'x');
    struct Case {
        const char* name;
        std::string before;
        // Bytes the limit leaves room for beyond the file's end.
        rlim_t room;
    };
    const Case cases[] = {
        {"stopped part way", "{\"a\":1}\n", 100},
        {"stopped at the first byte", "{\"a\":1}\n", 0},
        {"stopped after the line feed a torn line got", "{\"a\":1}\n{\"b\"", 1},
        {"the first line of a new file stopped", "", 10},
    };
    auto ignored = ::signal(SIGXFSZ, SIG_IGN);
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    for (const auto& c : cases) {
        auto file = dir.write(c.name, c.before).string();
        rlimit capped = original;
        capped.rlim_cur = c.before.size() + c.room;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &capped), 0);
        auto error = appendLine(file, line);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &original), 0);
        EXPECT_EQ(error, std::make_error_code(std::errc::file_too_large)) << c.name;
        EXPECT_EQ(testing::readFile(file), c.before) << c.name;

        EXPECT_FALSE(appendLine(file, "{\"c\":3}")) << c.name;
        auto whole = c.before + (c.before.empty() || c.before.back() == '\n' ? "" : "\n") + "{\"c\":3}\n";
        EXPECT_EQ(testing::readFile(file), whole) << c.name;
    }
    ::signal(SIGXFSZ, ignored);
}

} // namespace
} // namespace pelmora::io
