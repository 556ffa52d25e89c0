/*
 * Checks how cores words a CPU percentage as busy cores: 100 % is one core, shares round to one
 * decimal (104 and 96 both give 1), an optional kind goes before the noun, the noun is singular
 * only at one, and the separator follows the locale.
 */
#include "core/suggestions/Cores.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

TEST(Cores, WordsAShareAsBusyCores) {
    const Locale english{"en_US"};
    struct Case {
        double percent;
        std::optional<std::string> kind;
        const char* text;
    };
    const Case cases[] = {
        {100, std::nullopt, "1 core"},
        {104, std::nullopt, "1 core"},
        {0, std::nullopt, "0 cores"},
        {250, std::nullopt, "2.5 cores"},
        {50, "performance", "0.5 performance cores"},
        {96, "performance", "1 performance core"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cores(c.percent, c.kind, english), c.text) << c.percent;
    EXPECT_EQ(cores(250, std::nullopt, Locale{"de_DE"}), "2,5 cores");
}

} // namespace
} // namespace pelmora
