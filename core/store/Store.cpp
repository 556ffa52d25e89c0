#include "core/store/Store.h"

#include "core/io/Files.h"
#include "core/log/Log.h"
#include "core/text/Split.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace pelmora {

namespace fs = std::filesystem;

namespace {

constexpr const char* rulesFile = "rules.json";
constexpr const char* activityFile = "activity.jsonl";
constexpr const char* historyFile = "history.jsonl";
constexpr const char* parkedFile = "parked.json";
constexpr double historySpan = 86400;

// Far above what a person keeps; a larger file is not read.
constexpr std::size_t documentLimit = 16 << 20;
// The logs only grow; past this their oldest lines are left unread.
constexpr std::size_t logLimit = 64 << 20;

std::optional<std::string> readDocument(const fs::path& file) {
    return io::readFile(file.native(), documentLimit);
}

std::optional<std::string> readLog(const fs::path& file) {
    return io::readFile(file.native(), logLimit, io::Overflow::keepEnd);
}

std::error_code writeAtomically(const fs::path& file, std::string_view bytes, io::Access access) {
    return io::writeFileAtomically(file.native(), bytes, access);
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

// Adds one record as a line at the end.
std::error_code appendLine(const fs::path& file, const json::Value& record) {
    auto line = encoded(record, Layout::compact);
    if (!line)
        return std::make_error_code(std::errc::invalid_argument);
    return io::appendLine(file.native(), *line);
}

// Said where a write fails; the error goes on.
std::error_code reportFailure(const fs::path& file, std::error_code error) {
    if (error)
        log::warning("Could not write " + file.string() + ": " + error.message());
    return error;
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

// Creates the folder with its parents and sets it to 0700, also when it exists.
void makeFolder(const fs::path& folder) {
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ignored);
}

// What the user had stays within reach: a document there that does not decode moves aside. One that
// could not be read at all (no permission, too large) is not damaged: it stays where it is until a save
// needs its place (`replacing`), and then moves aside as unreadable.
template <class T>
Store::Saved setAsideIfDamaged(const fs::path& file, bool replacing) {
    if (!isPresent(file))
        return {};
    std::error_code unread;
    auto bytes = io::readFile(file.native(), documentLimit, io::Overflow::refuse, &unread);
    if (bytes && decodeText<std::vector<T>>(*bytes))
        return {};
    // Gone since it was seen.
    if (unread == std::errc::no_such_file_or_directory)
        return {};
    Store::Saved saved;
    saved.unreadable = unread;
    if (unread && !replacing)
        return saved;
    auto aside = io::setAside(file.native(), unread ? "unreadable" : "damaged");
    if (aside.error)
        saved.error = aside.error;
    else
        saved.keptAside = aside.keptAs;
    return saved;
}

// Replaces a document that loaded as empty or as the presets because it did not decode, kept aside
// first. A folder removed while the program runs comes back.
template <class T>
Store::Saved replaceDocument(const fs::path& file, const std::vector<T>& records, Layout layout,
                             io::Access access) {
    auto bytes = encoded(json::encode(records), layout);
    if (!bytes)
        return {std::make_error_code(std::errc::invalid_argument), std::nullopt};
    std::error_code ignored;
    if (!fs::is_directory(file.parent_path(), ignored))
        makeFolder(file.parent_path());
    auto saved = setAsideIfDamaged<T>(file, true);
    if (!saved.error)
        saved.error = writeAtomically(file, *bytes, access);
    return saved;
}

} // namespace

Store::Store(fs::path directory) : m_directory(std::move(directory)) {
    makeFolder(m_directory);
}

std::vector<Rule> Store::loadRules() const {
    return loadArray<Rule>(m_directory / rulesFile).value_or(Rule::presets());
}

Store::Saved Store::saveRules(const std::vector<Rule>& rules) const {
    return replaceDocument(m_directory / rulesFile, rules, Layout::pretty, io::Access::shared);
}

std::vector<ActivityEntry> Store::loadActivity(std::int64_t limit) const {
    if (limit <= 0)
        return {};
    return loadActivityTail(static_cast<std::size_t>(limit)).entries;
}

Store::ActivityTail Store::loadActivityTail(std::size_t limit) const {
    auto text = readLog(m_directory / activityFile);
    if (!text)
        return {};
    auto lines = splitLines(*text);
    auto kept = std::min(lines.size(), limit);
    ActivityTail tail;
    // A log of the size of the limit may have lost its first lines to it.
    tail.whole = kept == lines.size() && text->size() < logLimit;
    tail.entries.reserve(kept);
    for (auto line = lines.end() - static_cast<std::ptrdiff_t>(kept); line != lines.end(); ++line)
        if (auto entry = decodeText<ActivityEntry>(*line))
            tail.entries.push_back(std::move(*entry));
    std::reverse(tail.entries.begin(), tail.entries.end());
    return tail;
}

namespace {

// The date of a line as the store writes it, read without decoding the line; none when it is not
// found that way. The store writes its keys in order, the date before any text that could spell the key.
std::optional<Date> dateOfLine(std::string_view line) {
    constexpr std::string_view key = "\"date\":";
    auto at = line.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    const char* first = line.data() + at + key.size();
    double seconds = 0;
    auto [end, error] = std::from_chars(first, line.data() + line.size(), seconds);
    if (error != std::errc() || end == first)
        return std::nullopt;
    return Date{seconds};
}

} // namespace

void Store::readActivity(const std::function<void(ActivityEntry&& entry)>& each,
                         const std::function<bool(Date date)>& dated) const {
    auto error =
        io::readLines((m_directory / activityFile).native(), documentLimit, [&](std::string_view line) {
            if (dated)
                if (auto date = dateOfLine(line); date && !dated(*date))
                    return;
            auto entry = decodeText<ActivityEntry>(line);
            if (entry && (!dated || dated(entry->date)))
                each(std::move(*entry));
        });
    if (error && error != std::errc::no_such_file_or_directory)
        log::warning("Could not read " + (m_directory / activityFile).string() + ": " + error.message());
}

std::error_code Store::append(const ActivityEntry& entry) const {
    return reportFailure(m_directory / activityFile, appendLine(m_directory / activityFile, entry.toJson()));
}

void Store::clearActivity() const {
    std::error_code ignored;
    fs::remove(m_directory / activityFile, ignored);
}

std::error_code Store::append(const Moment& moment) const {
    return reportFailure(m_directory / historyFile, appendLine(m_directory / historyFile, moment.toJson()));
}

namespace {

struct History {
    std::vector<Moment> moments;
    // The file's content without the lines dropped; none when no line was.
    std::optional<std::string> pruned;
};

History readHistory(const fs::path& file, Date now) {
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
        // A moment after now was written under a clock set ahead; kept, it would stand last for ever.
        if (!moment || now - moment->date > historySpan || now < moment->date)
            continue;
        moments.push_back(std::move(*moment));
        kept.push_back(line);
    }
    History history{std::move(moments), std::nullopt};
    if (kept.size() < lines.size()) {
        history.pruned.emplace();
        for (auto line : kept)
            history.pruned->append(line).push_back('\n');
    }
    return history;
}

} // namespace

std::vector<Moment> Store::loadHistory(Date now) const {
    auto file = m_directory / historyFile;
    auto history = readHistory(file, now);
    if (history.pruned)
        reportFailure(file, writeAtomically(file, *history.pruned, io::Access::shared));
    return std::move(history.moments);
}

std::error_code Store::pruneHistory(Date now) const {
    auto file = m_directory / historyFile;
    auto history = readHistory(file, now);
    return history.pruned ? writeAtomically(file, *history.pruned, io::Access::shared) : std::error_code{};
}

void Store::removeLeftovers(Date now) const {
    for (const char* name : {rulesFile, activityFile, historyFile, parkedFile})
        io::removeLeftoverTemporaries((m_directory / name).native(), now.unixSeconds());
}

std::vector<ParkedProject> Store::loadParked() const {
    return loadArray<ParkedProject>(m_directory / parkedFile).value_or(std::vector<ParkedProject>{});
}

Store::Saved Store::saveParked(const std::vector<ParkedProject>& projects) const {
    return replaceDocument(m_directory / parkedFile, projects, Layout::compact, io::Access::ownerOnly);
}

Store::Saved Store::keepAsideIfDamaged(Document document) const {
    if (document == Document::rules)
        return setAsideIfDamaged<Rule>(m_directory / rulesFile, false);
    return setAsideIfDamaged<ParkedProject>(m_directory / parkedFile, false);
}

} // namespace pelmora
