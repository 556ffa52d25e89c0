#pragma once

#include "core/store/Json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pelmora::testing {

// A stored line decodes to the record, and the record is written back as exactly that line.
template <class T>
void expectRoundTrip(const std::string& line, const T& record) {
    EXPECT_EQ(json::decode<T>(json::parse(line)), record) << line;
    EXPECT_EQ(json::compact(record.toJson()), line);
}

// The kind of error a line gives, or none when it decodes.
template <class T>
std::optional<json::Error::Kind> decodeError(const std::string& line) {
    try {
        json::decode<T>(json::parse(line));
        return std::nullopt;
    } catch (const json::Error& e) {
        return e.kind();
    }
}

} // namespace pelmora::testing
