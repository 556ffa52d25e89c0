#include "core/store/Store.h"

#include "core/platform/linux/Files.h"
#include "core/platform/linux/UniqueFd.h"
#include "core/text/Split.h"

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

// Far above what a person keeps; a larger file loads as if it were damaged.
constexpr std::size_t documentLimit = 16 << 20;
// The logs only grow; past this their oldest lines are left unread.
constexpr std::size_t logLimit = 64 << 20;

std::optional<std::string> readDocument(const fs::path& file) {
    return linux_::readFile(file.native(), documentLimit);
}

std::optional<std::string> readLog(const fs::path& file) {
    return linux_::readFile(file.native(), logLimit, linux_::Overflow::keepEnd);
}

bool writeAtomically(const fs::path& file, std::string_view bytes, linux_::Access access) {
    return !linux_::writeFileAtomically(file.native(), bytes, access);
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
// that it spoils only itself. Anything but a regular file there (a FIFO would block) is left alone.
void appendLine(const fs::path& file, const json::Value& record) {
    auto line = encoded(record, Layout::compact);
    if (!line)
        return;
    linux_::UniqueFd fd(
        ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return;
    std::string out;
    char last = '\n';
    if (status.st_size > 0 && ::pread(fd.get(), &last, 1, status.st_size - 1) == 1 && last != '\n')
        out += '\n';
    out += *line;
    out += '\n';
    for (std::string_view rest = out; !rest.empty();) {
        ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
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
    auto bytes = readDocument(file);
    if (!bytes)
        return std::nullopt;
    return decodeText<std::vector<T>>(*bytes);
}

// The lines of a JSON Lines file, empty ones left out.
std::vector<std::string_view> splitLines(std::string_view text) {
    auto lines = text::split(text, '\n');
    std::erase_if(lines, [](std::string_view line) { return line.empty(); });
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
    writeAtomically(file, *bytes, linux_::Access::shared);
}

std::vector<ActivityEntry> Store::loadActivity(std::int64_t limit) const {
    auto text = readLog(m_directory / activityFile);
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
    auto text = readLog(file);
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
        writeAtomically(file, rewritten, linux_::Access::shared);
    }
    return moments;
}

std::vector<ParkedProject> Store::loadParked() const {
    return loadArray<ParkedProject>(m_directory / parkedFile).value_or(std::vector<ParkedProject>{});
}

void Store::saveParked(const std::vector<ParkedProject>& projects) const {
    if (auto bytes = encoded(json::encode(projects), Layout::compact))
        writeAtomically(m_directory / parkedFile, *bytes, linux_::Access::ownerOnly);
}

} // namespace pelmora
