#include "core/store/Json.h"

#include "core/text/Utf8.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace pelmora::json {

Error::Error(Kind kind, std::string path, std::string debugDescription)
    : std::runtime_error(path.empty() ? debugDescription : path + ": " + debugDescription), m_kind(kind),
      m_path(std::move(path)), m_debug(std::move(debugDescription)) {}

std::string Error::localizedDescription() const {
    switch (m_kind) {
    case Kind::keyNotFound:
    case Kind::valueNotFound:
        return "The data couldn\u2019t be read because it is missing.";
    case Kind::invalidValue:
        return "The data couldn\u2019t be written because it isn\u2019t in the correct format.";
    case Kind::dataCorrupted:
    case Kind::typeMismatch:
    case Kind::corruptFile:
        break;
    }
    return "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
}

namespace {

// How deep the arrays and objects of the text nest, counted no further than past maxDepth.
int nesting(std::string_view text) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > maxDepth)
                break;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// Takes out the members a dropping parse leaves behind as placeholders. Walks with a stack of its own:
// the value is at most maxDepth deep, but this must not depend on it.
void removeDiscarded(Value& root) {
    std::vector<Value*> pending{&root};
    while (!pending.empty()) {
        Value* value = pending.back();
        pending.pop_back();
        if (value->is_object()) {
            for (auto it = value->begin(); it != value->end();)
                it = it->is_discarded() ? value->erase(it) : std::next(it);
        } else if (value->is_array()) {
            auto& items = value->get_ref<Value::array_t&>();
            std::erase_if(items, [](const Value& item) { return item.is_discarded(); });
        }
        if (value->is_structured())
            for (auto& child : *value)
                pending.push_back(&child);
    }
}

} // namespace

Value parse(std::string_view text) {
    try {
        // The plain parse is the fast one; a document nested too deeply takes the one that can drop.
        if (nesting(text) <= maxDepth)
            return Value::parse(text.begin(), text.end());
        Value value =
            Value::parse(text.begin(), text.end(), [](int depth, Value::parse_event_t event, Value&) {
                bool opens =
                    event == Value::parse_event_t::object_start || event == Value::parse_event_t::array_start;
                return !opens || depth < maxDepth;
            });
        removeDiscarded(value);
        return value;
    } catch (const nlohmann::json::exception& e) {
        throw Error(Error::Kind::dataCorrupted, "",
                    std::string("The given data was not valid JSON. ") + e.what());
    }
}

namespace {

void writeString(std::string& out, std::string_view raw) {
    std::string text = utf8::sanitize(raw);
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void write(std::string& out, const Value& value, int indent, int depth) {
    if (value.is_structured() && depth >= maxDepth)
        throw Error(Error::Kind::invalidValue, "",
                    "Unable to encode a value nested more than " + std::to_string(maxDepth) +
                        " levels deep.");
    auto newline = [&](int level) {
        if (indent < 0)
            return;
        out += '\n';
        out.append(static_cast<std::size_t>(indent * level), ' ');
    };
    switch (value.type()) {
    case Value::value_t::object: {
        if (value.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) { // nlohmann keeps keys sorted
            if (!first)
                out += ',';
            first = false;
            newline(depth + 1);
            writeString(out, key);
            out += indent < 0 ? ":" : " : ";
            write(out, member, indent, depth + 1);
        }
        newline(depth);
        out += '}';
        return;
    }
    case Value::value_t::array: {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first)
                out += ',';
            first = false;
            newline(depth + 1);
            write(out, item, indent, depth + 1);
        }
        newline(depth);
        out += ']';
        return;
    }
    case Value::value_t::string:
        writeString(out, value.get_ref<const std::string&>());
        return;
    case Value::value_t::number_float:
        if (!std::isfinite(value.get<double>()))
            throw Error(Error::Kind::invalidValue, "", "Unable to encode a number that is not finite.");
        out += value.dump();
        return;
    case Value::value_t::discarded:
        throw Error(Error::Kind::invalidValue, "", "Unable to encode a discarded value.");
    default:
        out += value.dump();
        return;
    }
}

std::string kindName(const Value& value) {
    if (value.is_null())
        return "null";
    if (value.is_boolean())
        return "a boolean";
    if (value.is_number())
        return "a number";
    if (value.is_string())
        return "a string";
    if (value.is_array())
        return "an array";
    return "a dictionary";
}

// An integral value of the wanted range, or a type mismatch.
template <class T>
T integer(const Value& value, const std::string& path, std::string_view name) {
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return static_cast<T>(v);
    } else if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        if (v >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
            (v < 0 ||
             static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
            return static_cast<T>(v);
    } else if (value.is_number_float()) {
        double v = value.get<double>();
        // Exactly representable integers written with a fraction part ("5.0") still count.
        if (std::isfinite(v) && std::trunc(v) == v &&
            v >= static_cast<double>(std::numeric_limits<T>::min()) &&
            v < static_cast<double>(std::numeric_limits<T>::max()))
            return static_cast<T>(v);
    } else {
        typeMismatch(path, name, value);
    }
    throw Error(Error::Kind::dataCorrupted, path,
                "Parsed JSON number <" + value.dump() + "> does not fit in " + std::string(name) + ".");
}

} // namespace

std::string compact(const Value& value) {
    std::string out;
    write(out, value, -1, 0);
    return out;
}

std::string pretty(const Value& value) {
    std::string out;
    write(out, value, 2, 0);
    return out;
}

std::string joinPath(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string joinPath(const std::string& path, std::size_t index) {
    return joinPath(path, "Index " + std::to_string(index));
}

void typeMismatch(const std::string& path, std::string_view expected, const Value& found) {
    throw Error(Error::Kind::typeMismatch, path,
                "Expected to decode " + std::string(expected) + " but found " + kindName(found) +
                    " instead.");
}

bool Codec<bool>::decode(const Value& value, const std::string& path) {
    if (!value.is_boolean())
        typeMismatch(path, "Bool", value);
    return value.get<bool>();
}

std::string Codec<std::string>::decode(const Value& value, const std::string& path) {
    if (!value.is_string())
        typeMismatch(path, "String", value);
    return value.get<std::string>();
}

double Codec<double>::decode(const Value& value, const std::string& path) {
    if (!value.is_number())
        typeMismatch(path, "Double", value);
    return value.get<double>();
}

std::int64_t Codec<std::int64_t>::decode(const Value& value, const std::string& path) {
    return integer<std::int64_t>(value, path, "Int64");
}

std::uint64_t Codec<std::uint64_t>::decode(const Value& value, const std::string& path) {
    return integer<std::uint64_t>(value, path, "UInt64");
}

std::int32_t Codec<std::int32_t>::decode(const Value& value, const std::string& path) {
    return integer<std::int32_t>(value, path, "Int32");
}

std::uint32_t Codec<std::uint32_t>::decode(const Value& value, const std::string& path) {
    return integer<std::uint32_t>(value, path, "UInt32");
}

Date Codec<Date>::decode(const Value& value, const std::string& path) {
    return Date{Codec<double>::decode(value, path)};
}

Uuid Codec<Uuid>::decode(const Value& value, const std::string& path) {
    auto text = Codec<std::string>::decode(value, path);
    auto uuid = Uuid::parse(text);
    if (!uuid)
        throw Error(Error::Kind::dataCorrupted, path, "Attempted to decode UUID from invalid UUID string.");
    return *uuid;
}

ObjectReader::ObjectReader(const Value& value, std::string path) : m_object(value), m_path(std::move(path)) {
    if (!value.is_object())
        typeMismatch(m_path, "a dictionary", value);
}

bool ObjectReader::has(std::string_view key) const {
    return m_object.find(key) != m_object.end();
}

const Value& ObjectReader::member(std::string_view key) const {
    static const Value null;
    auto it = m_object.find(key);
    return it == m_object.end() ? null : *it;
}

} // namespace pelmora::json
