#include "app/ui/rules/RuleChoices.h"
#include "app/ui/rules/AppChoices.h"
#include "support/Locales.h"
#include "support/Worlds.h"

#include <gtest/gtest.h>

#include <limits>

namespace pelmora {
namespace {

using namespace testing;

TEST(RuleChoices, PresetsWithTheCurrentValueInItsPlace) {
    using Values = std::vector<std::int64_t>;
    struct Case {
        bool minutes;
        std::optional<std::int64_t> current;
        Values offered;
    };
    const Case cases[] = {
        {true, std::nullopt, {15, 30, 60, 120, 240, 480, 1440}},
        {true, 90, {15, 30, 60, 90, 120, 240, 480, 1440}},
        {true, 60, {15, 30, 60, 120, 240, 480, 1440}},
        {true, 5, {5, 15, 30, 60, 120, 240, 480, 1440}},
        {true, 2880, {15, 30, 60, 120, 240, 480, 1440, 2880}},
        {false, std::nullopt, {512, 1024, 1536, 2048, 4096, 8192}},
        {false, 3000, {512, 1024, 1536, 2048, 3000, 4096, 8192}},
        {false, 8192, {512, 1024, 1536, 2048, 4096, 8192}},
        {false, -1, {-1, 512, 1024, 1536, 2048, 4096, 8192}},
    };
    for (const auto& c : cases) {
        auto offered = c.minutes ? RuleChoices::choices(RuleChoices::unusedPresets, c.current)
                                 : RuleChoices::choices(RuleChoices::memoryPresets, c.current);
        EXPECT_EQ(offered, c.offered) << c.minutes << " " << c.current.value_or(0);
    }
}

TEST(RuleChoices, ActionsOfferedByKind) {
    using Actions = std::vector<RuleAction>;
    auto offered = [](TargetKind kind) {
        auto actions = RuleChoices::actions(kind);
        return Actions(actions.begin(), actions.end());
    };
    EXPECT_EQ(offered(TargetKind::app),
              (Actions{RuleAction::notify, RuleAction::quit, RuleAction::relaunch}));
    for (auto kind : {TargetKind::command, TargetKind::agent})
        EXPECT_EQ(offered(kind),
                  (Actions{RuleAction::notify, RuleAction::lowerPriority, RuleAction::terminate}));
    EXPECT_TRUE(RuleChoices::offers(TargetKind::app, RuleAction::quit));
    EXPECT_FALSE(RuleChoices::offers(TargetKind::app, RuleAction::terminate));
    EXPECT_FALSE(RuleChoices::offers(TargetKind::agent, RuleAction::relaunch));
}

TEST(RuleChoices, Titles) {
    EXPECT_EQ(RuleChoices::kindTitle(TargetKind::app), "An app");
    EXPECT_EQ(RuleChoices::kindTitle(TargetKind::command), "A command");
    EXPECT_EQ(RuleChoices::kindTitle(TargetKind::agent), "AI agent sessions");

    struct Minutes {
        std::int64_t minutes;
        const char* title;
    };
    for (const auto& c : {Minutes{15, "15 minutes"}, Minutes{90, "1 hour and 30 minutes"},
                          Minutes{1440, "1 day"}, Minutes{480, "8 hours"}})
        EXPECT_EQ(RuleChoices::unusedTitle(c.minutes, english), c.title);

    struct Megabytes {
        std::int64_t megabytes;
        const char* title;
    };
    for (const auto& c : {Megabytes{512, "512 MB"}, Megabytes{1024, "1 GB"}, Megabytes{1536, "1.5 GB"},
                          Megabytes{3000, "2.93 GB"}})
        EXPECT_EQ(RuleChoices::memoryTitle(c.megabytes, english), c.title) << c.megabytes;
    // Limits no rule can hold read as the nearest one it can, never as a wrapped-around figure.
    EXPECT_EQ(RuleChoices::memoryTitle(-512, english), RuleChoices::memoryTitle(0, english));
    EXPECT_EQ(RuleChoices::memoryTitle(std::numeric_limits<std::int64_t>::max(), english),
              RuleChoices::memoryTitle(Rule::maxMemoryMB, english));

    EXPECT_EQ(RuleChoices::agentPlaceholder(),
              "claude, codex, gemini, opencode, aider, goose, cursor-agent, amp, copilot");
}

ProcRow appUsingMB(std::int32_t pid, std::string id, std::uint64_t megabytes) {
    auto row = proc(pid, 1, id);
    row.bundleID = id;
    row.appBundlePath = "/usr/share/applications/" + id + ".desktop";
    row.sample.footprint = megabytes * MiB;
    return row;
}

TEST(AppChoices, RunningAppsByMemoryWithoutTheApplicationItself) {
    auto nameOf = [](const std::string& path) { return "Name of " + path.substr(24); };
    std::vector<ProcRow> rows = {appUsingMB(10, "browser", 100), appUsingMB(11, "mail", 300),
                                 appUsingMB(12, "browser", 250), appUsingMB(13, "org.pelmora.Pelmora", 900),
                                 proc(14, 1, "node")};
    struct Case {
        const char* what;
        RuleTarget target;
        std::vector<AppChoice> choices;
    };
    const std::vector<AppChoice> running = {{"browser", "Name of browser.desktop", 350 * MiB},
                                            {"mail", "Name of mail.desktop", 300 * MiB}};
    auto withGone = running;
    withGone.push_back({"chat", "Chat", 0});
    const Case cases[] = {
        {"no app chosen", RuleTarget::app("", ""), running},
        {"a running app", RuleTarget::app("mail", "Mail"), running},
        {"an app that is not running comes last", RuleTarget::app("chat", "Chat"), withGone},
        {"not an app rule", RuleTarget::command({"node"}), running},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppChoices::running(rows, c.target, "org.pelmora.Pelmora", nameOf), c.choices) << c.what;
}

TEST(AppChoices, MemoryOfManyProcessesNeverWraps) {
    auto huge = appUsingMB(10, "big", 0);
    huge.sample.footprint = std::numeric_limits<std::uint64_t>::max() / 2 + 1;
    auto also = huge;
    also.sample.pid = 11;
    auto choices =
        AppChoices::running({huge, also}, RuleTarget::app("", ""), "", [](auto&) { return "Big"; });
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].memory, std::numeric_limits<std::uint64_t>::max());
}

TEST(AppChoices, TitlesAndTheAppChosen) {
    EXPECT_EQ(AppChoices::title({"mail", "Mail", 300 * MiB}, english), "Mail, 300 MB");
    EXPECT_EQ(AppChoices::title({"chat", "Chat", 0}, english), "Chat");

    const std::vector<AppChoice> choices = {{"mail", "Mail", 300 * MiB}};
    EXPECT_EQ(AppChoices::chosen("mail", choices), RuleTarget::app("mail", "Mail"));
    EXPECT_EQ(AppChoices::chosen("gone", choices), RuleTarget::app("gone", "gone"));
    EXPECT_EQ(AppChoices::chosen("", choices), RuleTarget::app("", ""));
}

} // namespace
} // namespace pelmora
