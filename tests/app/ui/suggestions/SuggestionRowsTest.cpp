/*
 * Tests the pure helpers that turn suggestions into the suggestions page's content: grouping by
 * kind, button titles and accessible names, menu entries, and figure and subtitle texts. Each test
 * builds Suggestion values with make, passes them to one SuggestionRows function and compares the
 * result with a table of cases. The failure message names the case. Texts are checked in the
 * english locale from the test support.
 */
#include "app/ui/suggestions/SuggestionRows.h"
#include "support/Locales.h"
#include "support/Units.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pelmora {
namespace {

using Kind = Suggestion::Kind;
using SuggestionRows::Item;

using testing::english;
using testing::MiB;

// Every suggestion is titled "builder", so accessible names read "<title> builder". CPU is left
// empty unless given.
Suggestion make(Kind kind, std::string id, std::optional<double> cpu = std::nullopt) {
    Suggestion s;
    s.kind = kind;
    s.id = std::move(id);
    s.title = "builder";
    s.cpu = cpu;
    return s;
}

TEST(SuggestionRows, GroupsFollowTheKindsAndPutTheBusiestFirst) {
    struct Case {
        const char* what;
        std::vector<Suggestion> visible;
        std::vector<std::pair<Kind, std::vector<std::string>>> groups;
    };
    // The cases fix the kind order simulator, leftRunning, growing, duplicate, idle, with busy
    // before idle. Within a group, higher CPU comes first and ties keep the input order. The last
    // case shows a missing CPU sorts as zero: 5 leads, then none and zero in input order.
    const Case cases[] = {
        {"none", {}, {}},
        {"kinds in their order, whatever the model's",
         {make(Kind::idle, "a"), make(Kind::simulator, "b"), make(Kind::duplicate, "c"),
          make(Kind::idle, "d"), make(Kind::leftRunning, "e"), make(Kind::growing, "f")},
         {{Kind::simulator, {"b"}},
          {Kind::leftRunning, {"e"}},
          {Kind::growing, {"f"}},
          {Kind::duplicate, {"c"}},
          {Kind::idle, {"a", "d"}}}},
        {"only busy and idle",
         {make(Kind::idle, "i"), make(Kind::busy, "b")},
         {{Kind::busy, {"b"}}, {Kind::idle, {"i"}}}},
        {"highest CPU first",
         {make(Kind::busy, "x", 60), make(Kind::busy, "y", 150), make(Kind::busy, "z", 90)},
         {{Kind::busy, {"y", "z", "x"}}}},
        {"equal CPU keeps the model's order",
         {make(Kind::busy, "x", 80), make(Kind::busy, "y", 120), make(Kind::busy, "z", 80)},
         {{Kind::busy, {"y", "x", "z"}}}},
        {"without CPU the model's order stands",
         {make(Kind::idle, "p"), make(Kind::idle, "q"), make(Kind::idle, "r")},
         {{Kind::idle, {"p", "q", "r"}}}},
        {"no CPU counts as none",
         {make(Kind::growing, "none"), make(Kind::growing, "some", 5), make(Kind::growing, "zero", 0)},
         {{Kind::growing, {"some", "none", "zero"}}}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<Kind, std::vector<std::string>>> got;
        // Only kinds that have suggestions form a group, so the empty input gives no groups.
        for (const auto& group : SuggestionRows::groups(c.visible)) {
            std::vector<std::string> ids;
            for (const auto& s : group.suggestions)
                ids.push_back(s.id);
            got.emplace_back(group.kind, ids);
        }
        EXPECT_EQ(got, c.groups) << c.what;
    }
}

TEST(SuggestionRows, ThePrimaryTitleNamesTheOwnAction) {
    struct Case {
        Kind kind;
        RuleAction action;
        std::size_t pids;
        const char* title;
    };
    // The title follows the kind, and for duplicates the pid count: one pid gives "Copy", more
    // give "Copies". For simulators, duplicates and busy ones the action does not change it;
    // growing with relaunch gives Restart and idle with quit gives Quit.
    const Case cases[] = {
        {Kind::simulator, RuleAction::terminate, 4, "Shut Down"},
        {Kind::simulator, RuleAction::quit, 1, "Shut Down"},
        {Kind::duplicate, RuleAction::terminate, 1, "Stop Old Copy"},
        {Kind::duplicate, RuleAction::terminate, 2, "Stop Old Copies"},
        {Kind::duplicate, RuleAction::relaunch, 3, "Stop Old Copies"},
        {Kind::leftRunning, RuleAction::terminate, 1, "Stop"},
        {Kind::growing, RuleAction::relaunch, 3, "Restart"},
        {Kind::idle, RuleAction::quit, 2, "Quit"},
        {Kind::busy, RuleAction::notify, 1, "Stop"},
        {Kind::busy, RuleAction::lowerPriority, 1, "Stop"},
    };
    for (const auto& c : cases) {
        Suggestion s = make(c.kind, "id");
        s.action = c.action;
        // Only the number of pids matters here, so each is the same value.
        s.pids.assign(c.pids, 7);
        EXPECT_EQ(SuggestionRows::primaryTitle(s), c.title) << static_cast<int>(c.kind) << " " << c.pids;
        // The accessible name is the primary title, a space, then the suggestion's title.
        EXPECT_EQ(SuggestionRows::accessibleName(s), std::string(c.title) + " builder");
    }
}

TEST(SuggestionRows, MenusOfferWhatFitsTheSuggestion) {
    const std::string app = "/usr/share/applications/editor.desktop";
    struct Case {
        const char* what;
        Kind kind;
        std::optional<std::string> bundlePath;
        RuleAction action;
        bool rule;
        bool includesPrimary;
        // "-" for the divider.
        std::vector<std::string> titles;
    };
    // The drop-down (includesPrimary false) leaves out the primary and Make Rule. Make Rule
    // appears only with a rule in a menu that also shows the primary. Commands get Lower Priority
    // unless they are simulators. Apps get Quit with their title unless quitting is already their
    // own action. Every menu ends with a divider, Snooze for a Day and Ignore.
    const Case cases[] = {
        {"a command's drop-down",
         Kind::idle,
         std::nullopt,
         RuleAction::terminate,
         true,
         false,
         {"Lower Priority", "-", "Snooze for a Day", "Ignore"}},
        {"a command's context menu",
         Kind::idle,
         std::nullopt,
         RuleAction::terminate,
         true,
         true,
         {"Stop", "Lower Priority", "Make Rule", "-", "Snooze for a Day", "Ignore"}},
        {"no rule, no Make Rule",
         Kind::duplicate,
         std::nullopt,
         RuleAction::terminate,
         false,
         true,
         {"Stop Old Copy", "Lower Priority", "-", "Snooze for a Day", "Ignore"}},
        {"an app restarted",
         Kind::growing,
         app,
         RuleAction::relaunch,
         true,
         true,
         {"Restart", "Quit Editor", "Make Rule", "-", "Snooze for a Day", "Ignore"}},
        {"an app whose own action is quitting",
         Kind::idle,
         app,
         RuleAction::quit,
         true,
         false,
         {"-", "Snooze for a Day", "Ignore"}},
        {"a simulator without an app",
         Kind::simulator,
         std::nullopt,
         RuleAction::terminate,
         false,
         true,
         {"Shut Down", "-", "Snooze for a Day", "Ignore"}},
        {"a simulator of an app",
         Kind::simulator,
         app,
         RuleAction::terminate,
         false,
         false,
         {"Quit Editor", "-", "Snooze for a Day", "Ignore"}},
        {"a busy app",
         Kind::busy,
         app,
         RuleAction::relaunch,
         false,
         true,
         {"Restart", "Quit Editor", "-", "Snooze for a Day", "Ignore"}},
    };
    for (const auto& c : cases) {
        Suggestion s = make(c.kind, "id");
        // Titled Editor so the quit entry reads "Quit Editor".
        s.title = "Editor";
        s.bundlePath = c.bundlePath;
        s.action = c.action;
        s.pids = {7};
        if (c.rule)
            s.rule = Rule::presets().front();
        std::vector<std::string> titles;
        for (const auto& entry : SuggestionRows::menu(s, c.includesPrimary)) {
            // Dividers are the entries with an empty title, and only they are.
            EXPECT_EQ(entry.item == Item::divider, entry.title.empty()) << c.what;
            titles.push_back(entry.item == Item::divider ? "-" : entry.title);
        }
        EXPECT_EQ(titles, c.titles) << c.what;
    }
}

TEST(SuggestionRows, FiguresAndSubtitle) {
    struct FigureCase {
        std::optional<double> cpu;
        std::uint64_t memory;
        const char* figure;
    };
    // CPU counts percent of one core: 150 reads "1.5 cores" and 100 the singular "1 core". Without
    // CPU the figure is the memory.
    const FigureCase figures[] = {
        {150, 512 * MiB, "1.5 cores"},
        {100, 512 * MiB, "1 core"},
        {std::nullopt, 512 * MiB, "512 MB"},
    };
    for (const auto& c : figures) {
        Suggestion s = make(Kind::busy, "id", c.cpu);
        s.memory = c.memory;
        EXPECT_EQ(SuggestionRows::figure(s, english), c.figure) << c.figure;
    }

    struct SubtitleCase {
        std::size_t count;
        const char* subtitle;
    };
    // Only the first suggestion has memory, so every subtitle totals 512 MB. Zero suggestions give
    // an empty subtitle rather than "0 suggestions".
    const SubtitleCase subtitles[] = {
        {0, ""},
        {1, "512 MB in 1 suggestion"},
        {2, "512 MB in 2 suggestions"},
        {1234, "512 MB in 1234 suggestions"},
    };
    for (const auto& c : subtitles) {
        std::vector<Suggestion> visible(c.count, make(Kind::idle, "id"));
        if (!visible.empty())
            visible.front().memory = 512 * MiB;
        EXPECT_EQ(SuggestionRows::subtitle(visible, english), c.subtitle) << c.count;
    }
    // Memory adds up across kinds, also where a row shows CPU instead.
    std::vector<Suggestion> mixed{make(Kind::busy, "a", 120), make(Kind::idle, "b")};
    mixed[0].memory = 1024 * MiB;
    mixed[1].memory = 512 * MiB;
    // 1024 + 512 MiB = 1536 MiB, printed as 1.5 GB.
    EXPECT_EQ(SuggestionRows::subtitle(mixed, english), "1.5 GB in 2 suggestions");
}

} // namespace
} // namespace pelmora
