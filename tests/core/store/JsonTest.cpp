#include "core/store/Json.h"
#include "core/text/Utf8.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pelmora {
namespace {

using json::Error;

TEST(Json, CompactEscapesSlashAndControlCharacters) {
    json::Value v = {{"path", "/Users/a\"b\\c\n\t\x01"}};
    EXPECT_EQ(json::compact(v), R"({"path":"\/Users\/a\"b\\c\n\t\u0001"})");
}

TEST(Json, KeysComeOutSortedInBothForms) {
    json::Value v = json::Value::object();
    v["zeta"] = 1;
    v["alpha"] = json::Value::array({true, false});
    v["mid"] = json::Value::object();
    EXPECT_EQ(json::compact(v), R"({"alpha":[true,false],"mid":{},"zeta":1})");
    EXPECT_EQ(json::pretty(v),
              "{\n  \"alpha\" : [\n    true,\n    false\n  ],\n  \"mid\" : {},\n  \"zeta\" : 1\n}");
}

TEST(Json, InvalidUtf8IsWrittenAsReplacementCharacter) {
    json::Value v = std::string("a\xff"
                                "b\xe2\x82");
    EXPECT_EQ(json::compact(v), "\"a\xEF\xBF\xBD"
                                "b\xEF\xBF\xBD\"");
    EXPECT_NO_THROW(json::parse(json::compact(v)));
}

TEST(Json, NonFiniteNumberCannotBeWritten) {
    for (double bad : {NAN, INFINITY, -INFINITY}) {
        json::Value v = {{"x", bad}};
        try {
            json::compact(v);
            FAIL() << "wrote " << bad;
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::invalidValue);
        }
    }
}

TEST(Json, ParseRejectsWhatIsNotJson) {
    for (const char* text : {"", "{", "nope", "{\"a\":1,}", "\"\xff\""}) {
        try {
            json::parse(text);
            FAIL() << text;
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::dataCorrupted) << text;
        }
    }
}

struct IntegerCase {
    const char* text;
    bool asU64;
    bool asI64;
    bool asI32;
};

std::string nested(int depth, std::string_view open, std::string_view inner, std::string_view close) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

int depthOf(const json::Value& value) {
    int depth = 0;
    for (const json::Value* at = &value; at->is_structured() && !at->empty(); at = &*at->begin())
        ++depth;
    return depth + (value.is_structured() ? 1 : 0);
}

// Writing recurses once per level: what is read may nest only so deep, whatever the text holds.
TEST(Json, ReadingDropsWhatNestsTooDeepAndKeepsTheRest) {
    const std::string deep = nested(17'500, "[", "", "]");
    struct Case {
        const char* name;
        std::string text;
        json::Value expected;
    };
    const Case cases[] = {
        {"a deep member beside others",
         R"({"a":1,"k":)" + nested(json::maxDepth + 10, "[", "", "]") + R"(,"z":"kept"})",
         json::Value::parse(R"({"a":1,"k":)" + nested(json::maxDepth - 1, "[", "", "]") + R"(,"z":"kept"})")},
        {"two deep members of one object",
         nested(json::maxDepth - 1, R"({"o":)", R"({"x":[[1]],"y":{"z":{}},"w":2})", "}"),
         json::Value::parse(nested(json::maxDepth - 1, R"({"o":)", R"({"w":2})", "}"))},
        {"deep elements among others", "[1," + nested(json::maxDepth, "[", "", "]") + ",2]",
         json::Value::parse("[1," + nested(json::maxDepth - 1, "[", "", "]") + ",2]")},
        {"brackets in strings count for nothing", nested(json::maxDepth, "[", R"("[[[[{{{{\"")", "]"),
         json::Value::parse(nested(json::maxDepth, "[", R"("[[[[{{{{\"")", "]"))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::parse(c.text), c.expected) << c.name;

    auto value = json::parse(R"({"k":)" + deep + R"(,"showInMenuBar":false})");
    EXPECT_EQ(value["showInMenuBar"], false);
    EXPECT_EQ(depthOf(value), json::maxDepth);
    EXPECT_EQ(json::compact(value).size(), 2 * json::maxDepth + 26);
    EXPECT_THROW(json::parse("[" + deep), Error) << "still not JSON";
}

TEST(Json, WritingRefusesWhatNestsTooDeep) {
    json::Value value = json::Value::array();
    for (int depth = 1; depth < json::maxDepth; ++depth)
        value = json::Value::array({std::move(value)});
    EXPECT_EQ(json::compact(value), nested(json::maxDepth, "[", "", "]"));
    for (int depth = json::maxDepth; depth < 20'000; ++depth)
        value = json::Value::array({std::move(value)});
    for (auto write : {json::compact, json::pretty}) {
        try {
            write(value);
            ADD_FAILURE() << "written";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::invalidValue);
        }
    }
}

TEST(Json, IntegersAreStrictAboutKind) {
    const IntegerCase cases[] = {
        {"0", true, true, true},
        {"5.0", true, true, true},
        {"-1", false, true, true},
        {"1.5", false, false, false},
        {"18446744073709551615", true, false, false},
        {"9223372036854775807", true, true, false},
        {"2147483648", true, true, false},
        {"-2147483649", false, true, false},
        {"\"5\"", false, false, false},
        {"true", false, false, false},
    };
    for (const auto& c : cases) {
        auto v = json::parse(c.text);
        auto ok = [&](auto tag) {
            try {
                json::decode<decltype(tag)>(v);
                return true;
            } catch (const Error&) {
                return false;
            }
        };
        EXPECT_EQ(ok(std::uint64_t{}), c.asU64) << c.text;
        EXPECT_EQ(ok(std::int64_t{}), c.asI64) << c.text;
        EXPECT_EQ(ok(std::int32_t{}), c.asI32) << c.text;
    }
}

TEST(Json, ReaderTreatsNullAsAbsentAndNamesMissingKeys) {
    auto v = json::parse(R"({"a": null, "b": 3, "extra": [1]})");
    json::ObjectReader reader(v, "");
    EXPECT_EQ(reader.optional<std::int64_t>("a"), std::nullopt);
    EXPECT_EQ(reader.optional<std::int64_t>("missing"), std::nullopt);
    EXPECT_EQ(reader.optional<std::int64_t>("b"), 3);
    try {
        reader.required<std::string>("name");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::keyNotFound);
        EXPECT_EQ(e.localizedDescription(), "The data couldn\u2019t be read because it is missing.");
    }
    try {
        reader.required<std::int64_t>("a");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::valueNotFound);
        EXPECT_EQ(e.path(), "a");
    }
    EXPECT_THROW(json::ObjectReader(json::parse("[]"), ""), Error);
}

TEST(Json, ErrorsNameTheWholePathOfNestedValues) {
    using Nested = std::map<std::string, std::vector<std::map<std::string, std::int64_t>>>;
    struct Case {
        const char* text;
        std::string root;
        std::string path;
        Error::Kind kind;
    };
    const Case cases[] = {
        {R"({"a":[{"x":1},{"x":"1"}]})", "", "a.Index 1.x", Error::Kind::typeMismatch},
        {R"({"a":[{"x":1},{"x":null}]})", "file", "file.a.Index 1.x", Error::Kind::valueNotFound},
        {R"({"a":[{"x":1},5]})", "", "a.Index 1", Error::Kind::typeMismatch},
        {R"({"a":{}})", "", "a", Error::Kind::typeMismatch},
        {R"([])", "file", "file", Error::Kind::typeMismatch},
    };
    for (const auto& c : cases) {
        try {
            json::decode<Nested>(json::parse(c.text), c.root);
            FAIL() << c.text;
        } catch (const Error& e) {
            EXPECT_EQ(e.path(), c.path) << c.text;
            EXPECT_EQ(e.kind(), c.kind) << c.text;
        }
    }
}

TEST(Json, DatesAndUuidsRoundTrip) {
    auto id = Uuid::random();
    auto text = id.string();
    EXPECT_EQ(text.size(), 36u);
    EXPECT_EQ(text, [&] {
        std::string upper = text;
        for (auto& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
    }());
    EXPECT_EQ(text[14], '4');
    EXPECT_EQ(Uuid::parse(text), id);

    json::ObjectWriter w;
    w.set("id", id).set("date", Date{723456789.125});
    auto back = json::parse(json::compact(w.take()));
    json::ObjectReader r(back, "");
    EXPECT_EQ(r.required<Uuid>("id"), id);
    EXPECT_EQ(r.required<Date>("date").seconds, 723456789.125);
}

TEST(Json, UuidParsingIsExact) {
    EXPECT_TRUE(Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    EXPECT_EQ(Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->string(),
              "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                            "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF",
                            "E621E1F8_C36C-495A-93FC-0C247A3E6E5F"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
    auto v = json::parse(R"({"id": "not-a-uuid"})");
    EXPECT_THROW(json::ObjectReader(v, "").required<Uuid>("id"), Error);
}

TEST(Utf8, SanitizeReplacesEachBadSequence) {
    struct Case {
        std::string in, out;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"a\x80"
         "b",
         "a" + fffd + "b"},
        {"\xC0\xAF", fffd + fffd},                       // overlong
        {"\xED\xA0\x80", fffd + fffd + fffd},            // surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd}, // past U+10FFFF
        {"\xE2\x82", fffd},                              // truncated at the end
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::sanitize(c.in), c.out);
        EXPECT_EQ(utf8::isValid(c.in), c.in == c.out);
    }
}

} // namespace
} // namespace pelmora
