#include "app/model/Defaults.h"

#include "core/platform/linux/Files.h"

#include <charconv>
#include <cmath>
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

json::Value readObject(const std::filesystem::path& file) {
    auto content = linux_::readFile(file.native());
    if (!content)
        return json::Value::object();
    try {
        json::Value value = json::parse(*content);
        if (value.is_object())
            return value;
    } catch (const json::Error&) {
    }
    return json::Value::object();
}

// A reader finds either the old file or the new one, whole.
bool replaceFile(const std::filesystem::path& file, const std::string& content) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    return !linux_::writeFileAtomically(file.native(), content);
}

const json::Value& absent() {
    static const json::Value null;
    return null;
}

} // namespace

Defaults::Defaults(std::filesystem::path file, const std::vector<std::string>& arguments)
    : m_file(std::move(file)), m_stored(readObject(m_file)), m_arguments(json::Value::object()) {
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

void Defaults::write(std::string_view key, json::Value value) {
    if (m_inMemory) {
        m_stored[std::string(key)] = std::move(value);
        return;
    }
    json::Value current = readObject(m_file);
    current[std::string(key)] = std::move(value);
    replaceFile(m_file, json::pretty(current));
    m_stored = std::move(current);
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
