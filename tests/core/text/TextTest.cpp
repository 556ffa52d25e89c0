#include "core/text/Text.h"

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
