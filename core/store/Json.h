#pragma once

#include "core/store/Date.h"
#include "core/store/Uuid.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The JSON conventions every stored or exchanged file shares: member names as keys, absent optionals
// left out, null read as absent, unknown keys ignored, strict number kinds, "/" escaped, sorted keys.
namespace pelmora::json {

using Value = nlohmann::json;

class Error : public std::runtime_error {
public:
    enum class Kind {
        dataCorrupted, // not JSON, or a value that cannot stand where it is
        keyNotFound,
        valueNotFound, // null where a value is required
        typeMismatch,
        invalidValue, // cannot be written (a number that is not finite)
        corruptFile,  // well-formed JSON that is not the expected document
    };

    Error(Kind kind, std::string path, std::string debugDescription);

    Kind kind() const { return m_kind; }
    // Dotted path of the value the error is about, "" for the top level.
    const std::string& path() const { return m_path; }
    const std::string& debugDescription() const { return m_debug; }
    // The sentence shown to users, worded like the platform's file-reading errors.
    std::string localizedDescription() const;

private:
    Kind m_kind;
    std::string m_path;
    std::string m_debug;
};

// Deeper than any document of the program's. Reading drops what is nested deeper and writing refuses
// it, so that neither (nor copying a value read) recurses without bound.
inline constexpr int maxDepth = 512;

// Parses UTF-8 JSON text; throws Error(dataCorrupted) when it is not JSON. An array or object nested
// deeper than maxDepth is left out of the value, as if it were not there.
Value parse(std::string_view text);

// One line, no whitespace between tokens. Throws Error(invalidValue) for a number that is not finite or
// for nesting deeper than maxDepth.
std::string compact(const Value& value);
// Indented, one member per line. Keys come out sorted in both forms.
std::string pretty(const Value& value);

std::string joinPath(const std::string& path, std::string_view key);
std::string joinPath(const std::string& path, std::size_t index);

// Decoding and encoding of one type. Records define `static T fromJson(const Value&, const std::string&
// path)` and `Value toJson() const`; the primitives are specialised below.
template <class T>
struct Codec {
    static T decode(const Value& value, const std::string& path) { return T::fromJson(value, path); }
    static Value encode(const T& value) { return value.toJson(); }
};

template <>
struct Codec<bool> {
    static bool decode(const Value& value, const std::string& path);
    static Value encode(bool value) { return value; }
};
template <>
struct Codec<std::string> {
    static std::string decode(const Value& value, const std::string& path);
    static Value encode(const std::string& value) { return value; }
};
template <>
struct Codec<double> {
    static double decode(const Value& value, const std::string& path);
    static Value encode(double value) { return value; }
};
template <>
struct Codec<std::int64_t> {
    static std::int64_t decode(const Value& value, const std::string& path);
    static Value encode(std::int64_t value) { return value; }
};
template <>
struct Codec<std::uint64_t> {
    static std::uint64_t decode(const Value& value, const std::string& path);
    static Value encode(std::uint64_t value) { return value; }
};
template <>
struct Codec<std::int32_t> {
    static std::int32_t decode(const Value& value, const std::string& path);
    static Value encode(std::int32_t value) { return value; }
};
template <>
struct Codec<std::uint32_t> {
    static std::uint32_t decode(const Value& value, const std::string& path);
    static Value encode(std::uint32_t value) { return value; }
};
template <>
struct Codec<Date> {
    static Date decode(const Value& value, const std::string& path);
    static Value encode(Date value) { return value.seconds; }
};
template <>
struct Codec<Uuid> {
    static Uuid decode(const Value& value, const std::string& path);
    static Value encode(const Uuid& value) { return value.string(); }
};
template <class T>
struct Codec<std::vector<T>> {
    static std::vector<T> decode(const Value& value, const std::string& path);
    static Value encode(const std::vector<T>& items) {
        Value out = Value::array();
        for (const auto& item : items)
            out.push_back(Codec<T>::encode(item));
        return out;
    }
};
// Maps keyed by text become objects.
template <class T>
struct Codec<std::map<std::string, T>> {
    static std::map<std::string, T> decode(const Value& value, const std::string& path);
    static Value encode(const std::map<std::string, T>& items) {
        Value out = Value::object();
        for (const auto& [key, item] : items)
            out[key] = Codec<T>::encode(item);
        return out;
    }
};

[[noreturn]] void typeMismatch(const std::string& path, std::string_view expected, const Value& found);

template <class T>
T decode(const Value& value, const std::string& path = "") {
    if (value.is_null())
        throw Error(Error::Kind::valueNotFound, path, "Expected a value but found null instead.");
    return Codec<T>::decode(value, path);
}

template <class T>
Value encode(const T& value) {
    return Codec<T>::encode(value);
}

// Decodes a member or element of a larger value. Its path is built only when an error is thrown, so
// that decoding a large file builds no path strings.
template <class T, class Key>
T decodeMember(const Value& value, const std::string& path, const Key& key) {
    try {
        return json::decode<T>(value);
    } catch (const Error& e) {
        auto at = joinPath(path, key);
        throw Error(e.kind(), e.path().empty() ? at : at + "." + e.path(), e.debugDescription());
    }
}

template <class T>
std::vector<T> Codec<std::vector<T>>::decode(const Value& value, const std::string& path) {
    if (!value.is_array())
        typeMismatch(path, "array", value);
    std::vector<T> out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i)
        out.push_back(decodeMember<T>(value[i], path, i));
    return out;
}

template <class T>
std::map<std::string, T> Codec<std::map<std::string, T>>::decode(const Value& value,
                                                                 const std::string& path) {
    if (!value.is_object())
        typeMismatch(path, "object", value);
    std::map<std::string, T> out;
    for (const auto& [key, item] : value.items())
        out.emplace(key, decodeMember<T>(item, path, key));
    return out;
}

// Reads the members of one JSON object; throws Error(typeMismatch) when the value is not an object.
class ObjectReader {
public:
    ObjectReader(const Value& value, std::string path);

    bool has(std::string_view key) const;
    // The member, or null when it is missing.
    const Value& member(std::string_view key) const;

    template <class T>
    T required(std::string_view key) const {
        auto it = m_object.find(key);
        if (it == m_object.end())
            throw Error(Error::Kind::keyNotFound, m_path,
                        "No value associated with key \"" + std::string(key) + "\".");
        return decodeMember<T>(*it, m_path, key);
    }

    // A missing key or null reads as absent.
    template <class T>
    std::optional<T> optional(std::string_view key) const {
        auto it = m_object.find(key);
        if (it == m_object.end() || it->is_null())
            return std::nullopt;
        return decodeMember<T>(*it, m_path, key);
    }

    const std::string& path() const { return m_path; }

private:
    const Value& m_object;
    std::string m_path;
};

// Builds one JSON object; absent optionals are left out rather than written as null.
class ObjectWriter {
public:
    template <class T>
    ObjectWriter& set(const std::string& key, const T& value) {
        m_object[key] = json::encode(value);
        return *this;
    }
    template <class T>
    ObjectWriter& set(const std::string& key, const std::optional<T>& value) {
        if (value)
            m_object[key] = json::encode(*value);
        return *this;
    }
    ObjectWriter& set(const std::string& key, const char* value) { return set(key, std::string(value)); }

    Value take() { return std::move(m_object); }

private:
    Value m_object = Value::object();
};

} // namespace pelmora::json
