/*
 * Holds the settings in two layers: the command line's -name value pairs, read once in the
 * constructor, and the settings file's JSON object, read at the start and changed by write. Each
 * typed get looks in the arguments first, then the stored object, and gives the key's fallback
 * when the value has the wrong type. A write changes the stored object at once and, unless kept in
 * memory, posts a save to the write-behind worker. The save lays the pending changes over what the
 * file holds now, sets a damaged file aside first, and keeps failed changes for the next try.
 */
#include "app/model/settings/Defaults.h"
#include "app/model/Logging.h"

#include "core/io/Files.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

namespace pelmora {

namespace {

// The platform's reading of a text as a flag: blanks, a sign and zeros are skipped, then Y, y, T, t
// or a digit 1-9 means true.
bool textFlag(std::string_view text) {
    // For example, " -007" skips the blank, the sign and both zeros and reads 7 as true; "00" runs
    // out of text and reads as false, as does "no".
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
    // The whole text must be the number: "12x" stops early and gives none, and from_chars skips no
    // blanks and takes no plus sign, so " 12" and "+12" give none too.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// One command-line value as the key's type; null when it cannot be read as that.
json::Value argumentValue(const setting::Flag&, const std::string& text) {
    return textFlag(text);
}

json::Value argumentValue(const setting::Integer&, const std::string& text) {
    if (auto value = number<std::int64_t>(text))
        return *value;
    return nullptr;
}

json::Value argumentValue(const setting::Moment&, const std::string& text) {
    // from_chars reads "inf" and "nan"; those are refused here.
    if (auto value = number<double>(text); value && std::isfinite(*value))
        return *value;
    return nullptr;
}

json::Value argumentValue(const setting::Text&, const std::string& text) {
    return text;
}

json::Value argumentValue(const setting::Argument&, const std::string& text) {
    return text;
}

json::Value argumentValue(const setting::Dates&, const std::string& text) {
    try {
        // Text that is not JSON gives null, which argumentProblem reports; any other JSON value is
        // kept, object or not, and get reads one that is not an object as no dates.
        return json::parse(text);
    } catch (const json::Error&) {
        return nullptr;
    }
}

// Why a command-line value is not taken as given, as the end of a sentence that names it; none when it is.
// `value` is what argumentValue made of it.
std::optional<std::string> argumentProblem(const setting::Flag& key, const std::string& text,
                                           const json::Value& value) {
    // Only a text that says yes or no, as a number or a word, is a choice the user made.
    std::string_view rest = text;
    // A text read as false passes only when it plainly says no: "-00" is all zeros after the strip
    // and "false" starts with f, but "maybe" or an empty text gets the warning.
    while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t' || rest[0] == '+' || rest[0] == '-'))
        rest.remove_prefix(1);
    bool zeros = !rest.empty() && rest.find_first_not_of('0') == std::string_view::npos;
    if (value.get<bool>() || zeros || (!rest.empty() && std::string_view("NnFf").find(rest[0]) != rest.npos))
        return std::nullopt;
    return " was read as NO: " + std::string(key.name) + " takes YES or NO.";
}

std::optional<std::string> argumentProblem(const setting::Integer& key, const std::string&,
                                           const json::Value& value) {
    if (value.is_null())
        return " was not taken: " + std::string(key.name) + " takes a whole number.";
    // For a key from 1 to 60 given 90, clamp gives 60 and the message ends " is outside 1 to 60,
    // so <name> is 60 for this run."
    auto number = value.get<std::int64_t>();
    if (number == key.clamp(number))
        return std::nullopt;
    return " is outside " + std::to_string(key.min) + " to " + std::to_string(key.max) + ", so " +
           std::string(key.name) + " is " + std::to_string(key.clamp(number)) + " for this run.";
}

std::optional<std::string> argumentProblem(const setting::Moment& key, const std::string&,
                                           const json::Value& value) {
    if (value.is_null())
        return " was not taken: " + std::string(key.name) + " takes a number of seconds.";
    return std::nullopt;
}

std::optional<std::string> argumentProblem(const setting::Dates& key, const std::string&,
                                           const json::Value& value) {
    if (value.is_null())
        return " was not taken: " + std::string(key.name) + " takes a JSON object of dates.";
    return std::nullopt;
}

// Text and Argument keys take any text, so nothing is reported for them.
template <class Key>
std::optional<std::string> argumentProblem(const Key&, const std::string&, const json::Value&) {
    return std::nullopt;
}

// The file's object; none when there is no such file or it is not one JSON object as a whole (invalid
// UTF-8, cut short, unreadable, not a regular file).
std::optional<json::Value> readObject(const std::filesystem::path& file, bool& missing) {
    // `missing` is set only for no such file, so a caller can tell an absent file from one that
    // could not be read or parsed.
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
                   std::chrono::milliseconds delay, std::chrono::milliseconds limit)
    : m_arguments(json::Value::object()), m_limit(limit), m_writes(delay, limit) {
    m_shared->file = std::move(file);
    m_shared->stored = readObject(m_shared->file);
    io::removeLeftoverTemporaries(m_shared->file.native(), double(std::time(nullptr)));
    // Each key takes the argument after it as its value, as the command line's reading of files does.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Anything shorter than two characters or not starting with a dash is passed over without
        // a message, so "-" and plain words are skipped.
        if (argument.size() < 2 || argument[0] != '-')
            continue;
        std::string_view name = std::string_view(argument).substr(1);
        // A key as the last argument has no value; it is reported, and the reading ends since
        // nothing follows.
        if (i + 1 == arguments.size()) {
            m_argumentProblems.push_back(argument + " was not taken: it has no value.");
            break;
        }
        // The value is consumed even when the key is unknown, so "-Foo 5 -Bar 1" reads Bar as the
        // next key rather than 5; "-A -B" gives A the value "-B".
        const std::string& text = arguments[++i];
        bool known = false;
        setting::forEach([&](const auto& key) {
            if (known || key.name != name)
                return;
            known = true;
            json::Value value = argumentValue(key, text);
            // The value is kept unless it is null, even when a problem is reported: a flag read as
            // NO or an out-of-range integer stays in the arguments.
            if (auto problem = argumentProblem(key, text, value))
                m_argumentProblems.push_back(argument + " " + text + *problem);
            if (!value.is_null())
                m_arguments[std::string(key.name)] = std::move(value);
        });
        if (!known)
            m_argumentProblems.push_back(argument + " " + text + " was not taken: Pelmora has no setting " +
                                         std::string(name) + ".");
    }
}

const json::Value& Defaults::lookup(std::string_view key) const {
    // Arguments come first, so a command-line value hides the stored one for reading, while write
    // changes only the stored layer.
    for (const json::Value* domain : {&m_arguments, static_cast<const json::Value*>(&m_shared->stored)}) {
        auto it = domain->find(key);
        if (it != domain->end())
            return *it;
    }
    return absent();
}

bool Defaults::get(const setting::Flag& key) const {
    const json::Value& value = lookup(key.name);
    // A real boolean always counts; other types are read only for lenient keys: a number is true
    // when not zero, a string as textFlag reads it, and anything else gives the fallback.
    if (value.is_boolean())
        return value.get<bool>();
    if (!key.lenient)
        return key.fallback;
    if (value.is_number())
        return value.get<double>() != 0;
    if (value.is_string())
        return textFlag(value.get_ref<const std::string&>());
    return key.fallback;
}

std::int64_t Defaults::get(const setting::Integer& key) const {
    const json::Value& value = lookup(key.name);
    // An unsigned JSON number above the int64 maximum would not fit, so it gives the fallback.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())
                   ? value.get<std::int64_t>()
                   : key.fallback;
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // A whole number written with a fraction part still counts; beyond ±2^62 it cannot be a
        // setting anyone meant.
        double number = value.get<double>();
        // Below 2^62 the cast cannot overflow: 3.0 gives 3, while 2.5 and 1e19 give the fallback.
        constexpr double limit = 4611686018427387904.0;
        if (std::trunc(number) == number && std::abs(number) < limit)
            return static_cast<std::int64_t>(number);
    }
    return key.fallback;
}

Date Defaults::get(const setting::Moment& key) const {
    const json::Value& value = lookup(key.name);
    return value.is_number() ? Date{value.get<double>()} : key.fallback;
}

std::string Defaults::get(const setting::Text& key) const {
    const json::Value& value = lookup(key.name);
    return value.is_string() ? value.get<std::string>() : std::string(key.fallback);
}

std::map<std::string, Date> Defaults::get(const setting::Dates& key) const {
    const json::Value& value = lookup(key.name);
    std::map<std::string, Date> out;
    if (!value.is_object())
        return out;
    // One entry that is not a number voids the whole map, not only itself.
    for (const auto& [id, until] : value.items()) {
        if (!until.is_number())
            return {};
        out.emplace(id, Date{until.get<double>()});
    }
    return out;
}

std::optional<std::string> Defaults::get(const setting::Argument& key) const {
    auto value = m_arguments.find(key.name);
    if (value != m_arguments.end() && value->is_string())
        return value->get<std::string>();
    return std::nullopt;
}

Defaults::~Defaults() = default;

void Defaults::onSaved(std::function<void(const Saved&)> handler) {
    // save calls the handler with this mutex held, so the handler must not call write.
    std::lock_guard lock(m_shared->mutex);
    m_shared->onSaved = std::move(handler);
}

bool Defaults::flush(WriteBehind::Clock::time_point deadline) {
    return m_writes.flush(deadline);
}

void Defaults::write(std::string_view key, json::Value value) {
    std::lock_guard lock(m_shared->mutex);
    // The stored object changes at once, so get sees the new value before it reaches the file.
    m_shared->stored[std::string(key)] = value;
    if (m_inMemory)
        return;
    // A later write to the same key overwrites the pending one, so a save writes only the newest
    // value.
    m_shared->unsaved[std::string(key)] = std::move(value);
    m_writes.post("settings", [shared = m_shared] { return shared->save(); });
}

bool Defaults::Shared::save() {
    json::Value changes, known;
    {
        std::lock_guard lock(mutex);
        // The pending changes and a copy of all known values are taken under the lock; the file
        // work then runs without it.
        changes = std::exchange(unsaved, json::Value::object());
        known = stored;
    }
    Saved saved;
    std::error_code error;
    bool missing = false;
    // The file is read again so that the keys it holds now are kept, with only this run's changes
    // laid over them.
    auto current = readObject(file, missing);
    // A damaged file is kept, and replaced by what this run knows.
    if (!current && !missing) {
        // If setting the file aside fails, nothing is written, so the damaged file is not
        // overwritten.
        auto aside = io::setAside(file.native());
        error = aside.error;
        if (!error)
            saved.keptAside = aside.keptAs;
    }
    if (!error) {
        std::filesystem::create_directories(file.parent_path(), error);
        // With no readable file, the whole stored object is written, so a first save, or one after
        // a damaged file, holds every known key.
        json::Value content = current ? std::move(*current) : std::move(known);
        for (const auto& [key, value] : changes.items())
            content[key] = value;
        try {
            error = io::writeFileAtomically(file.native(), json::pretty(content));
        } catch (const json::Error&) {
            error = std::make_error_code(std::errc::invalid_argument);
        }
    }
    if (saved.keptAside)
        qCWarning(modelLog, "The damaged settings file was kept as %s", saved.keptAside->c_str());
    // Said once for a run of failures.
    if (error && !failing)
        qCWarning(modelLog, "Could not save the settings to %s: %s", file.c_str(), error.message().c_str());
    failing = bool(error);
    std::lock_guard lock(mutex);
    if (error) {
        saved.error = error.message();
        // Tried again with the next write or flush; a newer value of a key wins.
        for (const auto& [key, value] : changes.items())
            if (!unsaved.contains(key))
                unsaved[key] = value;
    }
    if (onSaved)
        onSaved(saved);
    return !error;
}

} // namespace pelmora
