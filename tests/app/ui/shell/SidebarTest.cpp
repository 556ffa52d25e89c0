/*
 * Tests the sidebar's grouped rows, its count badges and its two-way link with the model's current
 * section. SidebarRows::badge is checked on its own as a function of the section, the visible
 * suggestion count and the rules. The Sidebar widget is then built on a started model and watched
 * as suggestions, rules and the section change. SidebarBadges sets up two copies of one server
 * inside a git project, so the advisor has exactly one thing to suggest.
 */
#include "app/ui/shell/Sidebar.h"
#include "app/support/ControlledWorld.h"
#include "app/ui/shell/ShellTesting.h"
#include "app/ui/shell/SidebarRows.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using namespace testing;

// One row of the badge table: the section asked about, how many suggestions are visible, which
// rules are enabled, and the expected badge.
struct BadgeCase {
    AppSection section;
    std::size_t visibleSuggestions;
    std::vector<bool> enabled;
    std::size_t badge;
};

TEST(SidebarRows, OnlySuggestionsAndRulesCountAndLogOnlyCounts) {
    // A rule in Log Only is enabled as well; a rule that is off is not.
    for (const auto& c : std::vector<BadgeCase>{
             {AppSection::suggestions, 2, {true, true, false}, 2},
             {AppSection::suggestions, 0, {true}, 0},
             {AppSection::rules, 2, {true, true, false}, 2},
             {AppSection::rules, 3, {false, false}, 0},
             {AppSection::rules, 0, {}, 0},
             {AppSection::processes, 4, {true}, 0},
             {AppSection::projects, 4, {true}, 0},
             {AppSection::history, 4, {true}, 0},
             {AppSection::stats, 4, {true}, 0},
             {AppSection::activity, 4, {true}, 0},
         }) {
        // For example, {rules, 2, {true, true, false}, 2} counts the two enabled rules and ignores
        // the suggestion count. Processes with 4 visible suggestions still gives 0.
        std::vector<Rule> rules;
        for (bool enabled : c.enabled)
            rules.push_back(commandRule("x", enabled, /*dryRun=*/true));
        // rawValue names the failing section in the message.
        EXPECT_EQ(SidebarRows::badge(c.section, c.visibleSuggestions, rules), c.badge) << rawValue(c.section);
    }
}

class SidebarTest : public ::testing::Test {
protected:
    AppModel& m() { return *h.model; }
    ModelHarness h;
};

TEST_F(SidebarTest, ThreeGroupsHoldTheSectionsInOrder) {
    startQuietModel(h);
    Sidebar sidebar(m().navigation(), m().suggestions(), m().ruleBook(), m().processLines());
    struct Group {
        QString title;
        QStringList rows;
    };
    std::vector<Group> expected{{"Now", {"Processes", "Projects", "Suggestions"}},
                                {"Over Time", {"History", "Stats"}},
                                {"Automation", {"Rules", "Activity"}}};
    ASSERT_EQ(sidebar.topLevelItemCount(), 3);
    for (int g = 0; g < 3; ++g) {
        QTreeWidgetItem* header = sidebar.topLevelItem(g);
        EXPECT_EQ(header->text(0), expected[g].title);
        // Group headers cannot be selected, so a click on a heading never becomes a section.
        EXPECT_FALSE(header->flags() & Qt::ItemIsSelectable) << header->text(0).toStdString();
        QStringList rows;
        for (int r = 0; r < header->childCount(); ++r)
            rows << header->child(r)->text(0);
        EXPECT_EQ(rows, expected[g].rows);
    }
}

// Two copies of one development server in a project, of which the advisor suggests stopping one.
class SidebarBadges : public ::testing::Test, public ControlledWorld {
protected:
    // pids 600 and 601 both run the same server script in ~/site, which holds a .git folder. They
    // listen on ports 6000 and 6010, because the port is the pid times 10.
    SidebarBadges() {
        h.home.mkdir("site/.git");
        for (std::int32_t pid : {600, 601}) {
            process(pid, "node", 300 * MiB, "/home/me/bin/node");
            auto& server = (*processes)[pid];
            server.args = {"node", "server.js"};
            server.cwd = (h.home.path() / "site").string();
            // Distinct ports keep the two copies apart while their command and folder are the
            // same.
            server.ports = {pid * 10};
        }
        (*processes)[601].status.startTime += 60;
    }
};

TEST_F(SidebarBadges, FollowTheRulesAndTheVisibleSuggestions) {
    start();
    AppModel& m = *h.model;
    // One rule is on, one is enabled in Log Only and one is off, so the rules badge expects 2.
    m.ruleBook().setRules({commandRule("on"), commandRule("log", true, true), commandRule("off", false)});
    Sidebar sidebar(m.navigation(), m.suggestions(), m.ruleBook(), m.processLines());
    auto suggestions = m.suggestions().visible();
    // Exactly one suggestion is expected, to stop one of the two copies.
    ASSERT_EQ(suggestions.size(), 1u);
    EXPECT_EQ(sidebar.badge(AppSection::suggestions), 1);
    EXPECT_EQ(sidebar.badge(AppSection::rules), 2);
    for (AppSection section : {AppSection::processes, AppSection::projects, AppSection::history,
                               AppSection::stats, AppSection::activity})
        EXPECT_EQ(sidebar.badge(section), 0) << rawValue(section);

    // The suggestion is hidden until an hour after the current snapshot, so it leaves the visible
    // list and the badge drops at once.
    m.suggestions().hide(suggestions.front(), m.processLines().snapshot().date + 3600);
    EXPECT_EQ(sidebar.badge(AppSection::suggestions), 0);
    // With only a disabled rule left, the rules badge drops to 0.
    m.ruleBook().setRules({commandRule("off", false)});
    EXPECT_EQ(sidebar.badge(AppSection::rules), 0);
}

TEST_F(SidebarTest, TheSelectionIsTheModelsSectionBothWays) {
    startQuietModel(h);
    Sidebar sidebar(m().navigation(), m().suggestions(), m().ruleBook(), m().processLines());
    // A fresh model starts on Processes, and the sidebar selects that row.
    EXPECT_EQ(sidebar.selectedItems(), QList<QTreeWidgetItem*>{sidebar.row(AppSection::processes)});

    m().navigation().setSection(AppSection::history);
    EXPECT_EQ(sidebar.selectedItems(), QList<QTreeWidgetItem*>{sidebar.row(AppSection::history)});

    sidebar.setCurrentItem(sidebar.row(AppSection::stats));
    EXPECT_EQ(m().navigation().section(), AppSection::stats);

    // Nothing can leave the window without a section.
    sidebar.clearSelection();
    // The sidebar restores the selection of the current section, so the window is never left
    // without one.
    EXPECT_EQ(sidebar.selectedItems(), QList<QTreeWidgetItem*>{sidebar.row(AppSection::stats)});
    EXPECT_EQ(m().navigation().section(), AppSection::stats);
    // Making a group header current does not change the section.
    sidebar.setCurrentItem(sidebar.topLevelItem(2));
    EXPECT_EQ(m().navigation().section(), AppSection::stats);
}

} // namespace
} // namespace pelmora
