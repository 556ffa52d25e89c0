#include "core/store/Store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

namespace pelmora {

namespace fs = std::filesystem;

namespace {

constexpr const char* rulesFile = "rules.json";
constexpr const char* damagedRulesFile = "rules.json.damaged";
constexpr const char* activityFile = "activity.jsonl";
constexpr const char* historyFile = "history.jsonl";
constexpr const char* parkedFile = "parked.json";
constexpr double historySpan = 86400;

std::optional<std::string> readFile(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string out;
    struct stat status;
    if (::fstat(fd, &status) == 0 && status.st_size > 0)
        out.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0 ? std::optional<std::string>(std::move(out)) : std::nullopt;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A temporary file in the same folder renamed over the old one: readers see the old or the whole new
// content. An owner-only file is never readable by others, not even while it is being written.
bool writeAtomically(const fs::path& file, std::string_view bytes, bool ownerOnly) {
    fs::path temp = file.parent_path() / ("." + file.filename().string() + "." + Uuid::random().string());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666);
    if (fd < 0)
        return false;
    bool ok = (!ownerOnly || ::fchmod(fd, 0600) == 0) && writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), file.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

enum class Layout { compact, pretty };

// The value as JSON text, or none when it holds a number that cannot be written.
std::optional<std::string> encoded(const json::Value& value, Layout layout) {
    try {
        return layout == Layout::pretty ? json::pretty(value) : json::compact(value);
    } catch (const json::Error&) {
        return std::nullopt;
    }
}

// Adds one record as a line at the end. A line torn by an earlier crash gets its line feed first, so
// that it spoils only itself.
void appendLine(const fs::path& file, const json::Value& record) {
    auto line = encoded(record, Layout::compact);
    if (!line)
        return;
    int fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    std::string out;
    struct stat status;
    char last = '\n';
    if (::fstat(fd, &status) == 0 && status.st_size > 0 && ::pread(fd, &last, 1, status.st_size - 1) == 1 &&
        last != '\n')
        out += '\n';
    out += *line;
    out += '\n';
    writeAll(fd, out);
    ::close(fd);
}

template <class T>
std::optional<T> decodeText(std::string_view text) {
    try {
        return json::decode<T>(json::parse(text));
    } catch (const json::Error&) {
        return std::nullopt;
    }
}

template <class T>
std::optional<std::vector<T>> loadArray(const fs::path& file) {
    auto bytes = readFile(file);
    if (!bytes)
        return std::nullopt;
    return decodeText<std::vector<T>>(*bytes);
}

// The lines of a JSON Lines file, empty ones left out.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty())
            lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool isPresent(const fs::path& file) {
    std::error_code error;
    return fs::symlink_status(file, error).type() != fs::file_type::not_found && !error;
}

} // namespace

Store::Store(fs::path directory) : m_directory(std::move(directory)) {
    std::error_code ignored;
    fs::create_directories(m_directory, ignored);
    fs::permissions(m_directory, fs::perms::owner_all, fs::perm_options::replace, ignored);
}

std::vector<Rule> Store::loadRules() const {
    return loadArray<Rule>(m_directory / rulesFile).value_or(Rule::presets());
}

void Store::saveRules(const std::vector<Rule>& rules) const {
    auto bytes = encoded(json::encode(rules), Layout::pretty);
    if (!bytes)
        return;
    auto file = m_directory / rulesFile;
    // The user's rules fell back to the presets on load; what they wrote stays within reach.
    if (isPresent(file) && !loadArray<Rule>(file) &&
        ::rename(file.c_str(), (m_directory / damagedRulesFile).c_str()) != 0)
        return;
    writeAtomically(file, *bytes, false);
}

std::vector<ActivityEntry> Store::loadActivity(std::int64_t limit) const {
    auto text = readFile(m_directory / activityFile);
    if (!text || limit <= 0)
        return {};
    auto lines = splitLines(*text);
    auto kept = std::min(lines.size(), static_cast<std::size_t>(limit));
    std::vector<ActivityEntry> entries;
    entries.reserve(kept);
    for (auto line = lines.end() - static_cast<std::ptrdiff_t>(kept); line != lines.end(); ++line)
        if (auto entry = decodeText<ActivityEntry>(*line))
            entries.push_back(std::move(*entry));
    std::reverse(entries.begin(), entries.end());
    return entries;
}

void Store::append(const ActivityEntry& entry) const {
    appendLine(m_directory / activityFile, entry.toJson());
}

void Store::clearActivity() const {
    ::unlink((m_directory / activityFile).c_str());
}

void Store::append(const Moment& moment) const {
    appendLine(m_directory / historyFile, moment.toJson());
}

std::vector<Moment> Store::loadHistory(Date now) const {
    auto file = m_directory / historyFile;
    auto text = readFile(file);
    if (!text)
        return {};
    auto lines = splitLines(*text);
    std::vector<Moment> moments;
    moments.reserve(lines.size());
    std::vector<std::string_view> kept;
    kept.reserve(lines.size());
    for (auto line : lines) {
        auto moment = decodeText<Moment>(line);
        if (!moment || now - moment->date > historySpan)
            continue;
        moments.push_back(std::move(*moment));
        kept.push_back(line);
    }
    if (kept.size() < lines.size()) {
        std::string rewritten;
        for (auto line : kept)
            rewritten.append(line).push_back('\n');
        writeAtomically(file, rewritten, false);
    }
    return moments;
}

std::vector<ParkedProject> Store::loadParked() const {
    return loadArray<ParkedProject>(m_directory / parkedFile).value_or(std::vector<ParkedProject>{});
}

void Store::saveParked(const std::vector<ParkedProject>& projects) const {
    if (auto bytes = encoded(json::encode(projects), Layout::compact))
        writeAtomically(m_directory / parkedFile, *bytes, true);
}

} // namespace pelmora
