#include "core/text/TextOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pelmora {
namespace {

TEST(TextOrder, NamesInFileManagerOrder) {
    TextOrder order(Locale{"en_US"});
    std::vector<std::string> names{"file10", "Zed", "File2", "apple", "Äpfel", "file1"};
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return order.compare(a, b) < 0; });
    EXPECT_EQ(names, (std::vector<std::string>{"Äpfel", "apple", "file1", "File2", "file10", "Zed"}));

    EXPECT_EQ(order.compare("Safari", "safari"), 0);
    EXPECT_NE(order.compare("Zoë", "Zoe"), 0);
    EXPECT_EQ(order.compare("", ""), 0);
    EXPECT_LT(order.compare("", "a"), 0);
}

TEST(TextOrder, AlphabetOfTheLocale) {
    // Swedish puts Ö after Z; German files it with O.
    EXPECT_GT(TextOrder(Locale{"sv_SE"}).compare("Öl", "Zug"), 0);
    EXPECT_LT(TextOrder(Locale{"de_DE"}).compare("Öl", "Zug"), 0);
}

} // namespace
} // namespace pelmora
