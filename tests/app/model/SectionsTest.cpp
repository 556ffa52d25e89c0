/*
 * Checks that each grouping and app section survives a round trip through its raw string, and that
 * lookups reject near misses. It also checks that the section groups hold every section exactly
 * once, in declaration order.
 */
#include "app/model/AppSection.h"
#include "app/model/processes/Grouping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmora {
namespace {

TEST(Grouping, RawValuesAndLabels) {
    std::vector<std::string> raws, labels;
    for (auto grouping : allGroupings) {
        raws.emplace_back(rawValue(grouping));
        labels.emplace_back(label(grouping));
        EXPECT_EQ(groupingFromRawValue(rawValue(grouping)), grouping);
    }
    EXPECT_EQ(raws, (std::vector<std::string>{"apps", "projects", "all"}));
    EXPECT_EQ(labels, (std::vector<std::string>{"By App", "By Project", "All Processes"}));
    // Lookup is exact: a capital letter, a leading space, the prefix "app" or an empty string each
    // give nullopt. Stored text must therefore match a raw value character for character.
    for (const char* text : {"Apps", " apps", "app", "", "All"})
        EXPECT_EQ(groupingFromRawValue(text), std::nullopt) << text;
}

TEST(AppSection, RawValuesInDeclarationOrder) {
    std::vector<std::string> raws;
    for (auto section : allAppSections) {
        raws.emplace_back(rawValue(section));
        EXPECT_EQ(appSectionFromRawValue(rawValue(section)), section);
    }
    EXPECT_EQ(raws, (std::vector<std::string>{"processes", "projects", "suggestions", "history", "stats",
                                              "rules", "activity"}));
    // Trailing spaces count as well, so "rules " fails just like " rules".
    for (const char* text : {"Rules", " rules", "rules ", ""})
        EXPECT_EQ(appSectionFromRawValue(text), std::nullopt) << text;
}

TEST(AppSection, GroupsHoldEverySectionOnceInOrder) {
    std::vector<std::string> titles;
    std::vector<std::size_t> sizes;
    std::vector<AppSection> together;
    for (const auto& group : appSectionGroups()) {
        titles.emplace_back(group.title);
        sizes.push_back(group.sections.size());
        together.insert(together.end(), group.sections.begin(), group.sections.end());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Now", "Over Time", "Automation"}));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 2, 2}));
    // Joining the groups' sections must rebuild allAppSections exactly. So sizes 3, 2 and 2 cover
    // all seven sections with none repeated, dropped or reordered.
    EXPECT_EQ(together, std::vector<AppSection>(allAppSections.begin(), allAppSections.end()));
}

} // namespace
} // namespace pelmora
