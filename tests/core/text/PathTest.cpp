#include "core/text/Path.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

TEST(Path, LastPathComponent) {
    struct Case {
        const char* path;
        const char* last;
    };
    const Case cases[] = {
        {"/usr/bin/node", "node"},
        {"node", "node"},
        {"/srv/site/", "site"},
        {"a//b//", "b"},
        {"/", "/"},
        {"///", "/"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::lastPathComponent(c.path), c.last) << c.path;
}

} // namespace
} // namespace pelmora
