#include "app/model/Defaults.h"

#include "core/io/Files.h"

#include <QtGlobal>

#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

namespace pelmora {

namespace {

enum class Kind { flag, integer, date, text, dates };

struct Key {
    std::string_view name;
    Kind kind;
};

constexpr Key keys[] = {
    {"showInMenuBar", Kind::flag},
    {"openInterval", Kind::integer},
    {"notifyOnAction", Kind::flag},
    {"notifyAboutSuggestions", Kind::flag},
    {"warnSwapGrowth", Kind::flag},
    {"backupToICloud", Kind::flag},
    {"rulesPaused", Kind::flag},
    {"hiddenSuggestions", Kind::dates},
    {"lastSwapWarning", Kind::date},
    {"lastSuggestionNotice", Kind::date},
    {"activityFilter", Kind::text},
    {"grouping", Kind::text},
    {"historyRange", Kind::integer},
    {"statsPeriod", Kind::text},
    {"demo", Kind::flag},
    {"renderSnapshots", Kind::text},
};

// The platform's reading of a text as a flag: blanks, a sign and zeros are skipped, then Y, y, T, t
// or a digit 1-9 means true.
bool textFlag(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n'))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    return i < text.size() && std::string_view("YyTt123456789").find(text[i]) != std::string_view::npos;
}

template <class T>
std::optional<T> number(std::string_view text) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// One command-line value as the key's type; null when it cannot be read as that.
json::Value argumentValue(Kind kind, const std::string& text) {
    switch (kind) {
    case Kind::flag:
        return textFlag(text);
    case Kind::integer:
        if (auto value = number<std::int64_t>(text))
            return *value;
        return nullptr;
    case Kind::date:
        if (auto value = number<double>(text); value && std::isfinite(*value))
            return *value;
        return nullptr;
    case Kind::text:
        return text;
    case Kind::dates:
        try {
            return json::parse(text);
        } catch (const json::Error&) {
            return nullptr;
        }
    }
    return nullptr;
}

// The file's object; none when there is no such file or it is not one JSON object as a whole (invalid
// UTF-8, cut short, unreadable, not a regular file).
std::optional<json::Value> readObject(const std::filesystem::path& file, bool& missing) {
    std::error_code error;
    auto content = io::readFile(file.native(), io::defaultReadLimit, io::Overflow::refuse, &error);
    missing = error == std::errc::no_such_file_or_directory;
    if (!content)
        return std::nullopt;
    try {
        json::Value value = json::parse(*content);
        if (value.is_object())
            return value;
    } catch (const json::Error&) {
    }
    return std::nullopt;
}

json::Value readObject(const std::filesystem::path& file) {
    bool missing = false;
    return readObject(file, missing).value_or(json::Value::object());
}

const json::Value& absent() {
    static const json::Value null;
    return null;
}

} // namespace

Defaults::Defaults(std::filesystem::path file, const std::vector<std::string>& arguments,
                   std::chrono::milliseconds delay)
    : m_file(std::move(file)), m_stored(readObject(m_file)), m_arguments(json::Value::object()),
      m_writes(delay) {
    io::removeLeftoverTemporaries(m_file.native(), double(std::time(nullptr)));
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() < 2 || argument[0] != '-')
            continue;
        for (const Key& key : keys) {
            if (key.name != std::string_view(argument).substr(1))
                continue;
            if (json::Value value = argumentValue(key.kind, arguments[i + 1]); !value.is_null())
                m_arguments[std::string(key.name)] = std::move(value);
            ++i;
            break;
        }
    }
}

const json::Value& Defaults::lookup(std::string_view key) const {
    for (const json::Value* domain : {&m_arguments, &m_stored}) {
        auto it = domain->find(key);
        if (it != domain->end())
            return *it;
    }
    return absent();
}

bool Defaults::flag(std::string_view key, bool fallback) const {
    const json::Value& value = lookup(key);
    return value.is_boolean() ? value.get<bool>() : fallback;
}

bool Defaults::lenientFlag(std::string_view key) const {
    const json::Value& value = lookup(key);
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0;
    if (value.is_string())
        return textFlag(value.get_ref<const std::string&>());
    return false;
}

std::int64_t Defaults::integer(std::string_view key, std::int64_t fallback) const {
    const json::Value& value = lookup(key);
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())
                   ? value.get<std::int64_t>()
                   : fallback;
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // A whole number written with a fraction part still counts; beyond ±2^62 it cannot be a
        // setting anyone meant.
        double number = value.get<double>();
        constexpr double limit = 4611686018427387904.0;
        if (std::trunc(number) == number && std::abs(number) < limit)
            return static_cast<std::int64_t>(number);
    }
    return fallback;
}

Date Defaults::date(std::string_view key) const {
    const json::Value& value = lookup(key);
    return value.is_number() ? Date{value.get<double>()} : distantPast;
}

std::string Defaults::text(std::string_view key, const std::string& fallback) const {
    const json::Value& value = lookup(key);
    return value.is_string() ? value.get<std::string>() : fallback;
}

Defaults::~Defaults() = default;

void Defaults::onSaved(std::function<void(const Saved&)> handler) {
    std::lock_guard lock(m_mutex);
    m_onSaved = std::move(handler);
}

void Defaults::flush() {
    m_writes.flush();
}

void Defaults::write(std::string_view key, json::Value value) {
    std::lock_guard lock(m_mutex);
    m_stored[std::string(key)] = value;
    if (m_inMemory)
        return;
    m_unsaved[std::string(key)] = std::move(value);
    m_writes.post("defaults", [this] { save(); });
}

void Defaults::save() {
    json::Value changes, known;
    std::function<void(const Saved&)> onSaved;
    {
        std::lock_guard lock(m_mutex);
        changes = std::exchange(m_unsaved, json::Value::object());
        known = m_stored;
        onSaved = m_onSaved;
    }
    Saved saved;
    std::error_code error;
    bool missing = false;
    auto current = readObject(m_file, missing);
    // A damaged file is kept, and replaced by what this run knows.
    if (!current && !missing) {
        auto aside = io::setAside(m_file.native());
        error = aside.error;
        if (!error)
            saved.keptAside = aside.keptAs;
    }
    if (!error) {
        std::filesystem::create_directories(m_file.parent_path(), error);
        json::Value content = current ? std::move(*current) : std::move(known);
        for (const auto& [key, value] : changes.items())
            content[key] = value;
        try {
            error = io::writeFileAtomically(m_file.native(), json::pretty(content));
        } catch (const json::Error&) {
            error = std::make_error_code(std::errc::invalid_argument);
        }
    }
    if (saved.keptAside)
        qWarning("Pelmora: the damaged settings file was kept as %s", saved.keptAside->c_str());
    // Said once for a run of failures.
    if (error && !m_failing)
        qWarning("Pelmora: could not save the settings to %s: %s", m_file.c_str(), error.message().c_str());
    m_failing = bool(error);
    if (error) {
        saved.error = error.message();
        // Tried again with the next change; a newer value of a key wins.
        std::lock_guard lock(m_mutex);
        for (const auto& [key, value] : changes.items())
            if (!m_unsaved.contains(key))
                m_unsaved[key] = value;
    }
    if (onSaved)
        onSaved(saved);
}

bool Defaults::showInMenuBar() const {
    return flag("showInMenuBar", true);
}
void Defaults::setShowInMenuBar(bool value) {
    write("showInMenuBar", value);
}

std::int64_t Defaults::openInterval() const {
    return integer("openInterval", 5);
}
void Defaults::setOpenInterval(std::int64_t seconds) {
    write("openInterval", seconds);
}

bool Defaults::notifyOnAction() const {
    return flag("notifyOnAction", true);
}
void Defaults::setNotifyOnAction(bool value) {
    write("notifyOnAction", value);
}

bool Defaults::notifyAboutSuggestions() const {
    return flag("notifyAboutSuggestions", true);
}
void Defaults::setNotifyAboutSuggestions(bool value) {
    write("notifyAboutSuggestions", value);
}

bool Defaults::warnSwapGrowth() const {
    return flag("warnSwapGrowth", true);
}
void Defaults::setWarnSwapGrowth(bool value) {
    write("warnSwapGrowth", value);
}

bool Defaults::backupToICloud() const {
    return lenientFlag("backupToICloud");
}
void Defaults::setBackupToICloud(bool value) {
    write("backupToICloud", value);
}

bool Defaults::rulesPaused() const {
    return lenientFlag("rulesPaused");
}
void Defaults::setRulesPaused(bool value) {
    write("rulesPaused", value);
}

std::map<std::string, Date> Defaults::hiddenSuggestions() const {
    const json::Value& value = lookup("hiddenSuggestions");
    std::map<std::string, Date> out;
    if (!value.is_object())
        return out;
    for (const auto& [id, until] : value.items()) {
        if (!until.is_number())
            return {};
        out.emplace(id, Date{until.get<double>()});
    }
    return out;
}
void Defaults::setHiddenSuggestions(const std::map<std::string, Date>& value) {
    write("hiddenSuggestions", json::encode(value));
}

Date Defaults::lastSwapWarning() const {
    return date("lastSwapWarning");
}
void Defaults::setLastSwapWarning(Date value) {
    write("lastSwapWarning", value.seconds);
}

Date Defaults::lastSuggestionNotice() const {
    return date("lastSuggestionNotice");
}
void Defaults::setLastSuggestionNotice(Date value) {
    write("lastSuggestionNotice", value.seconds);
}

std::string Defaults::activityFilter() const {
    return text("activityFilter", "all");
}
void Defaults::setActivityFilter(const std::string& value) {
    write("activityFilter", value);
}

std::string Defaults::grouping() const {
    return text("grouping", "apps");
}
void Defaults::setGrouping(const std::string& value) {
    write("grouping", value);
}

std::int64_t Defaults::historyRange() const {
    return integer("historyRange", 6);
}
void Defaults::setHistoryRange(std::int64_t hours) {
    write("historyRange", hours);
}

std::string Defaults::statsPeriod() const {
    return text("statsPeriod", "week");
}
void Defaults::setStatsPeriod(const std::string& value) {
    write("statsPeriod", value);
}

bool Defaults::demo() const {
    return lenientFlag("demo");
}

std::optional<std::string> Defaults::renderSnapshots() const {
    auto value = m_arguments.find("renderSnapshots");
    if (value != m_arguments.end() && value->is_string())
        return value->get<std::string>();
    return std::nullopt;
}

} // namespace pelmora
