#include "core/text/Text.h"
#include "core/text/Split.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

TEST(Text, LowercasedCoversUnicode) {
    EXPECT_EQ(text::lowercased("Next-Server --PORT 3000"), "next-server --port 3000");
    EXPECT_EQ(text::lowercased("/Users/ÉLODIE/Ünïcode"), "/users/élodie/ünïcode");
    EXPECT_EQ(text::lowercased("ΣΟΦΙΑ"), "σοφια");
    EXPECT_EQ(text::lowercased(""), "");
}

TEST(Text, TrimmingBlanksKeepsLineBreaks) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"  codex ", "codex"},
        {"\tcodex\t", "codex"},
        {"\u00a0codex\u3000", "codex"},
        {"co dex", "co dex"},
        {"\ncodex\n", "\ncodex\n"},
        {"   ", ""},
        {"", ""},
        {" \u2003a b\u2009 ", "a b"},
        {"\xff codex \xc3", "\xff codex \xc3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::trimmingBlanks(c.in), c.out) << c.in;
}

TEST(Text, TrimmedTakesAsciiSpaceOnly) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"  refs/heads/main\n", "refs/heads/main"},
        {"\t\r\v\fName = Editor\r", "Name = Editor"},
        {"\xc2\xa0kept\xc2\xa0", "\xc2\xa0kept\xc2\xa0"},
        {" \n\t ", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::trimmed(c.in), c.out) << c.in;
}

TEST(Text, SplitKeepsEmptyPiecesButNoneAfterALastSeparator) {
    using Pieces = std::vector<std::string_view>;
    struct Case {
        std::string_view text;
        char separator;
        Pieces pieces;
    };
    const Case cases[] = {
        {"a\nb\n", '\n', {"a", "b"}},
        {"a\n\nb", '\n', {"a", "", "b"}},
        {"\na", '\n', {"", "a"}},
        {"a", '\n', {"a"}},
        {"", '\n', {}},
        {"\n", '\n', {""}},
        {std::string_view("node\0\0--flag\0", 13), '\0', {"node", "", "--flag"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::split(c.text, c.separator), c.pieces) << c.text;
}

TEST(Text, HomeFormOnlyForWholeFolderNames) {
    struct Case {
        const char* path;
        const char* home;
        const char* shown;
    };
    const Case cases[] = {
        {"/home/me/site", "/home/me", "~/site"},    {"/home/me", "/home/me", "~"},
        {"/home/meg/x", "/home/me", "/home/meg/x"}, {"/srv/home/me/x", "/home/me", "/srv/home/me/x"},
        {"/home/me/site", "/home/me//", "~/site"},  {"/site", "/", "/site"},
        {"/home/me/site", "", "/home/me/site"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::homeForm(c.path, c.home), c.shown) << c.path << " in " << c.home;
}

TEST(Text, PathComponents) {
    struct Case {
        const char* path;
        const char* last;
        const char* withoutExtension;
    };
    const Case cases[] = {
        {"/opt/tools/bin/codex.js", "codex.js", "codex"},
        {"/home/me/site/", "site", "site"},
        {"/a/b//", "b", "b"},
        {"codex", "codex", "codex"},
        {"/", "/", "/"},
        {"//", "/", "/"},
        {"", "", ""},
        {"archive.tar.gz", "archive.tar.gz", "archive.tar"},
        {"/x/.hidden", ".hidden", ""},
    };
    for (const auto& c : cases) {
        auto last = text::lastPathComponent(c.path);
        EXPECT_EQ(last, c.last) << c.path;
        EXPECT_EQ(text::deletingPathExtension(last), c.withoutExtension) << c.path;
    }
}

} // namespace
} // namespace pelmora
