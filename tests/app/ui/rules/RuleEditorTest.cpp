#include "app/ui/rules/RuleEditor.h"
#include "app/ui/Ink.h"
#include "app/ui/Palettes.h"
#include "app/ui/common/Tone.h"
#include "app/ui/rules/RulesView.h"
#include "app/ui/rules/RulesWorld.h"
#include "support/Renames.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

namespace pelmora {
namespace {

using namespace testing;
using testing::button;

// Chooses the item as the user does, by its title.
void chooseItem(QComboBox* box, const QString& title) {
    int index = box->findText(title);
    ASSERT_GE(index, 0) << title.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

QStringList items(QComboBox* box) {
    QStringList titles;
    for (int i = 0; i < box->count(); ++i)
        titles << box->itemText(i);
    return titles;
}

class RuleEditorTest : public ::testing::Test {
protected:
    RulesWorld world;
    Rule rule;
    std::unique_ptr<RulesView> view;

    void SetUp() override {
        world.add(100, "node", 80 * RulesWorld::MiB, {"node", "server.js"});
        world.addApp(200, "org.example.Editor", "Editor", 300 * RulesWorld::MiB);
        rule.id = Uuid::random();
        rule.name = "Vite";
        rule.enabled = true;
        rule.dryRun = true;
        rule.target = RuleTarget::command({" vite ", "next dev"});
        rule.unusedMinutes = 90;
        rule.action = RuleAction::terminate;
    }

    // Starts the model with the rule alone, selected, and opens the section on it.
    void open() {
        ASSERT_TRUE(world.start());
        world.model().ruleBook().setRules({rule});
        world.model().ruleBook().setSelectedRule(rule.id);
        view = std::make_unique<RulesView>(world.model().ruleBook(), world.model().processLines(),
                                           world.model().machineHistory(), world.model().desktop());
        showNow(*view);
        ASSERT_TRUE(view->editor());
    }

    RuleEditor& editor() { return *view->editor(); }
    template <class T>
    T* field(const char* name) {
        return editor().findChild<T*>(QLatin1String(name));
    }
    const Rule& current() { return world.model().ruleBook().rules().at(0); }
    // The file once the model wrote what it holds.
    std::string rulesFile() {
        Saving::names(world.model().saving().flush());
        QFile file(QString::fromStdString((world.h.paths.store() / "rules.json").string()));
        file.open(QIODevice::ReadOnly);
        return file.readAll().toStdString();
    }
};

TEST_F(RuleEditorTest, OpeningARuleWritesNothing) {
    open();
    auto before = rulesFile();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(field<QLineEdit>("name")->text(), QStringLiteral("Vite"));
    EXPECT_EQ(field<QLineEdit>("patterns")->text(), QStringLiteral(" vite , next dev"));
    EXPECT_TRUE(button(editor(), QStringLiteral("Log Only"))->isChecked());
    EXPECT_EQ(field<QComboBox>("kind")->currentText(), QStringLiteral("A command"));
    ASSERT_TRUE(world.tick());
    EXPECT_EQ(current(), rule);
    EXPECT_EQ(rulesFile(), before);
}

TEST_F(RuleEditorTest, EditsLandInTheRulesFile) {
    // Each keystroke changes the rule; the file is written once for them all.
    world.h.saveDelay = std::chrono::hours(1);
    open();
    world.h.settleWrites();
    testing::Renames writes(world.h.paths.store(), "rules.json");
    auto* name = field<QLineEdit>("name");
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "Dev servers");
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(world.stored().at(0).name, "Dev servers");
    EXPECT_EQ(writes.count(), 1);

    QTest::keyClicks(field<QLineEdit>("patterns"), ",,  ");
    EXPECT_EQ(world.stored().at(0).target, RuleTarget::command({"vite", "next dev"}));

    chooseItem(field<QComboBox>("memory"), QStringLiteral("1 GB"));
    chooseItem(field<QComboBox>("unused"), QStringLiteral("Don't check"));
    field<QCheckBox>("onlyWhenTight")->click();
    chooseItem(field<QComboBox>("action"), QStringLiteral("Lower Priority"));
    auto stored = world.stored().at(0);
    EXPECT_EQ(stored.memoryMB, 1024);
    EXPECT_EQ(stored.unusedMinutes, std::nullopt);
    EXPECT_EQ(stored.onlyWhenTight, true);
    EXPECT_EQ(stored.action, RuleAction::lowerPriority);
    EXPECT_EQ(stored.id, rule.id);
    EXPECT_EQ(world.stored().size(), 1u);

    field<QCheckBox>("onlyWhenTight")->click();
    EXPECT_EQ(world.stored().at(0).onlyWhenTight, std::nullopt);
    EXPECT_EQ(rulesFile().find("onlyWhenTight"), std::string::npos);
}

TEST_F(RuleEditorTest, ModesAndThePermissionToNotify) {
    open();
    struct Case {
        const char* mode;
        bool enabled;
        bool dryRun;
        int requests;
        const char* footer;
    };
    const char* nothing = "The rule does nothing.";
    const char* acts =
        "Acts on every match that meets the conditions, at most once every 10 minutes per match.";
    const char* logs = "Writes what the rule would do to Activity without doing it.";
    // The rule starts in Log Only: choosing it again changes nothing and asks nothing.
    for (const auto& c : {Case{"Log Only", true, true, 0, logs}, Case{"Off", false, true, 0, nothing},
                          Case{"Log Only", true, true, 1, logs}, Case{"On", true, false, 2, acts},
                          Case{"Off", false, true, 2, nothing}}) {
        button(editor(), QString::fromUtf8(c.mode))->click();
        EXPECT_EQ(world.stored().at(0).enabled, c.enabled) << c.mode;
        EXPECT_EQ(world.stored().at(0).dryRun, c.dryRun) << c.mode;
        EXPECT_EQ(world.h.notifications->authorizationRequests, c.requests) << c.mode;
        EXPECT_EQ(field<QLabel>("modeFooter")->text(), QString::fromUtf8(c.footer)) << c.mode;
    }
}

TEST_F(RuleEditorTest, ConditionPickersOfferTheCurrentValueOnce) {
    open();
    EXPECT_EQ(items(field<QComboBox>("unused")),
              (QStringList{"Don't check", "15 minutes", "30 minutes", "1 hour", "1 hour and 30 minutes",
                           "2 hours", "4 hours", "8 hours", "1 day"}));
    EXPECT_EQ(field<QComboBox>("unused")->currentText(), QStringLiteral("1 hour and 30 minutes"));
    chooseItem(field<QComboBox>("unused"), QStringLiteral("1 hour"));
    EXPECT_EQ(field<QComboBox>("unused")->count(), 8);
    EXPECT_EQ(field<QComboBox>("unused")->currentText(), QStringLiteral("1 hour"));
    EXPECT_EQ(field<QComboBox>("memory")->currentText(), QStringLiteral("Don't check"));
}

TEST_F(RuleEditorTest, ChangingWhatTheRuleAppliesTo) {
    open();
    // Terminate is no action for an app.
    chooseItem(field<QComboBox>("kind"), QStringLiteral("An app"));
    EXPECT_EQ(current().target, RuleTarget::app("", ""));
    EXPECT_EQ(current().action, RuleAction::notify);
    auto* app = field<QComboBox>("app");
    EXPECT_TRUE(app->isVisible());
    EXPECT_FALSE(field<QLineEdit>("patterns")->isVisible());
    EXPECT_EQ(app->currentText(), QStringLiteral("Choose an app"));
    EXPECT_EQ(items(app).size(), 2);

    chooseItem(app, app->itemText(1));
    EXPECT_EQ(current().target, RuleTarget::app("org.example.Editor", "Editor"));
    chooseItem(field<QComboBox>("action"), QStringLiteral("Relaunch"));

    chooseItem(field<QComboBox>("kind"), QStringLiteral("AI agent sessions"));
    EXPECT_EQ(current().target, RuleTarget::agentSession(Rule::defaultAgentNames(), false));
    EXPECT_EQ(current().action, RuleAction::notify);
    EXPECT_EQ(field<QLineEdit>("patterns")->text(),
              QStringLiteral("claude, codex, gemini, opencode, aider, goose, cursor-agent, amp, copilot"));

    chooseItem(field<QComboBox>("kind"), QStringLiteral("A command"));
    EXPECT_EQ(current().target, RuleTarget::command({}));
    EXPECT_EQ(field<QLineEdit>("patterns")->text(), QString());
}

TEST_F(RuleEditorTest, AnAppThatIsNotRunningStaysListedUnderItsName) {
    rule.target = RuleTarget::app("org.example.Chat", "Chat");
    rule.action = RuleAction::quit;
    open();
    auto* app = field<QComboBox>("app");
    EXPECT_EQ(app->currentText(), QStringLiteral("Chat"));
    EXPECT_EQ(app->itemText(app->count() - 1), QStringLiteral("Chat"));
    // Pelmora itself is never offered.
    world.addApp(300, "org.pelmora.Pelmora", "Pelmora", 900 * RulesWorld::MiB);
    ASSERT_TRUE(world.tick());
    EXPECT_EQ(app->findText(QStringLiteral("Pelmora"), Qt::MatchStartsWith), -1);
    EXPECT_EQ(app->count(), 3);
}

TEST_F(RuleEditorTest, ASampleNeverTakesAFieldBeingEdited) {
    open();
    RuleEditor* before = view->editor();
    auto* patterns = field<QLineEdit>("patterns");
    patterns->setFocus();
    patterns->setText(QStringLiteral("vi"));
    patterns->setCursorPosition(1);
    ASSERT_TRUE(world.tick());
    EXPECT_EQ(view->editor(), before);
    EXPECT_EQ(patterns->text(), QStringLiteral("vi"));
    EXPECT_EQ(patterns->cursorPosition(), 1);
    EXPECT_TRUE(patterns->hasFocus());
}

TEST_F(RuleEditorTest, MatchesNowListsADozenAndCountsTheRest) {
    rule.target = RuleTarget::command({"worker"});
    for (std::int32_t pid = 300; pid < 313; ++pid)
        world.add(pid, "worker", RulesWorld::MiB);
    open();
    auto visible = [&](const char* name) {
        int shown = 0;
        for (auto* each : editor().findChildren<QWidget*>(QLatin1String(name)))
            shown += each->isVisible();
        return shown;
    };
    EXPECT_EQ(visible("match"), 12);
    auto* more = field<QLabel>("moreMatches");
    EXPECT_TRUE(more->isVisible());
    EXPECT_EQ(more->text(), QStringLiteral("and 1 more"));
    EXPECT_EQ(field<QLabel>("matchValue")->text(), QStringLiteral("Within the limit"));

    world.processes->remove(312);
    ASSERT_TRUE(world.tick());
    EXPECT_EQ(visible("match"), 12);
    EXPECT_FALSE(more->isVisible());

    for (std::int32_t pid = 300; pid < 312; ++pid)
        world.processes->remove(pid);
    ASSERT_TRUE(world.tick());
    EXPECT_EQ(visible("match"), 0);
    EXPECT_TRUE(field<QLabel>("noMatches")->isVisible());
}

// While nothing tells which app is in front, an app rule's matches say so rather than that they are past
// the limit, for the rule waits; once something tells, the app counts as unused from then.
TEST_F(RuleEditorTest, AnAppRulesMatchesSayWhenTheAppInFrontIsUnknown) {
    rule.target = RuleTarget::app("org.example.Editor", "Editor");
    rule.unusedMinutes = 5;
    rule.dryRun = false;
    world.h.activations->setUnknownBecause("Nothing tells.");
    open();
    auto* value = field<QLabel>("matchValue");
    ASSERT_TRUE(value && value->isVisible());
    const QColor orange = toneColor(Tone::orange, value->parentWidget()->palette());
    const Date start = world.model().processLines().now();
    while (world.model().processLines().now() - start < 600) {
        ASSERT_TRUE(world.tick());
        EXPECT_EQ(value->text(), QStringLiteral("App in front unknown"));
        EXPECT_NE(value->palette().color(QPalette::WindowText), orange);
    }

    world.h.activations->setUnknownBecause("");
    const Date known = world.model().processLines().now();
    ASSERT_TRUE(world.tick());
    EXPECT_EQ(value->text(), QStringLiteral("Within the limit"));
    while (world.model().processLines().now() - known < 300)
        ASSERT_TRUE(world.tick());
    EXPECT_EQ(value->text(), QStringLiteral("Past the limit"));
    EXPECT_EQ(value->palette().color(QPalette::WindowText), orange);
}

// A pattern or agent name that names the desktop session's own processes says so under the field; the
// rule passes over them.
TEST_F(RuleEditorTest, PatternsThatNameTheSessionSaySo) {
    world.add(300, "bash", RulesWorld::MiB, {"bash"});
    world.add(301, "bash", RulesWorld::MiB, {"bash", "-c", "make"});
    world.h.session->setAnchors({300});
    rule.target = RuleTarget::command({"bash"});
    open();
    auto* patterns = field<QLineEdit>("patterns");
    auto* note = field<QLabel>("sessionNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(),
              QStringLiteral(
                  "Also matches processes of the desktop session itself (bash). Pelmora leaves them alone."));
    EXPECT_GE(note->mapTo(&editor(), QPoint(0, 0)).y(),
              patterns->mapTo(&editor(), QPoint(0, patterns->height())).y());
    EXPECT_EQ(note->mapTo(&editor(), QPoint(0, 0)).x(), patterns->mapTo(&editor(), QPoint(0, 0)).x());

    patterns->setText(QStringLiteral("make"));
    emit patterns->textEdited(patterns->text());
    EXPECT_FALSE(note->isVisible());

    chooseItem(field<QComboBox>("kind"), QStringLiteral("AI agent sessions"));
    patterns->setText(QStringLiteral("Bash"));
    emit patterns->textEdited(patterns->text());
    EXPECT_TRUE(note->isVisible());
}

TEST_F(RuleEditorTest, NoConditionWarns) {
    rule.unusedMinutes.reset();
    open();
    auto* footer = field<QLabel>("conditionFooter");
    EXPECT_EQ(footer->text(),
              QStringLiteral("Pick at least one condition. Without one the rule never acts."));
    QColor orange = toneColor(Tone::orange, footer->parentWidget()->palette());
    EXPECT_EQ(footer->palette().color(QPalette::WindowText), orange);
    EXPECT_EQ(current(), rule);

    chooseItem(field<QComboBox>("unused"), QStringLiteral("30 minutes"));
    EXPECT_NE(footer->palette().color(QPalette::WindowText), orange);
    EXPECT_TRUE(footer->text().startsWith(QStringLiteral("A process counts as unused")));
}

TEST_F(RuleEditorTest, SessionsThatNeverGotAPromptOpenAsAgentSessions) {
    rule.target = RuleTarget::emptyClaudeSession();
    open();
    EXPECT_EQ(field<QComboBox>("kind")->currentText(), QStringLiteral("AI agent sessions"));
    EXPECT_EQ(field<QLineEdit>("patterns")->text(), QStringLiteral("claude"));
    EXPECT_TRUE(field<QCheckBox>("onlyWithoutPrompt")->isChecked());
    EXPECT_TRUE(
        field<QLabel>("targetFooter")->text().startsWith(QStringLiteral("A session is an agent program")));
    EXPECT_EQ(current().target, RuleTarget::emptyClaudeSession());

    QTest::keyClicks(field<QLineEdit>("patterns"), ", codex");
    EXPECT_EQ(world.stored().at(0).target, RuleTarget::agentSession({"claude", "codex"}, true));
}

TEST_F(RuleEditorTest, DeleteRuleRemovesItWithoutAsking) {
    open();
    button(editor(), QStringLiteral("Delete Rule"))->click();
    EXPECT_TRUE(world.model().ruleBook().rules().empty());
    EXPECT_TRUE(world.stored().empty());
    EXPECT_EQ(world.model().ruleBook().selectedRule(), std::nullopt);
    EXPECT_EQ(view->editor(), nullptr);
}

// Every control of the three boxes starts at one x, whatever the rule applies to and so whichever rows
// and label texts show.
TEST_F(RuleEditorTest, TheFieldsOfEveryBoxStartAtOneX) {
    std::filesystem::create_directories(world.h.home / ".claude/daemon");
    rule.target = RuleTarget::agentSession({"claude"}, false);
    open();
    for (const char* kind : {"AI agent sessions", "A command", "An app"}) {
        chooseItem(field<QComboBox>("kind"), QString::fromLatin1(kind));
        QApplication::processEvents();
        std::map<std::string, int> starts;
        auto at = [&](const std::string& name, QWidget* control) {
            if (control && control->isVisible())
                starts[name] = control->mapTo(&editor(), QPoint(0, 0)).x();
        };
        at("name", field<QWidget>("name"));
        at("mode", button(editor(), QStringLiteral("Log Only"))->parentWidget());
        for (const char* name :
             {"kind", "app", "patterns", "onlyWithoutPrompt", "unused", "memory", "onlyWhenTight", "action"})
            at(name, field<QWidget>(name));
        ASSERT_GE(starts.size(), 8u) << kind;
        for (const auto& [name, x] : starts)
            EXPECT_EQ(x, starts.at("name")) << kind << ": " << name;
    }
}

// The red "Delete Rule" reads on its button as text must, 4.5 to 1 against the face it is drawn on, in a
// light and in a dark theme, and stays red.
TEST_F(RuleEditorTest, DeleteRuleReadsOnItsButtonInLightAndDark) {
    ASSERT_TRUE(world.start());
    world.model().ruleBook().setRules({rule});
    world.model().ruleBook().setSelectedRule(rule.id);
    for (const QPalette& theme : {lightPalette(), darkPalette()}) {
        ApplicationPalette palette(theme);
        RulesView rules(world.model().ruleBook(), world.model().processLines(),
                        world.model().machineHistory(), world.model().desktop());
        showNow(rules);
        ASSERT_TRUE(rules.editor());
        QPushButton* remove = button(*rules.editor(), QStringLiteral("Delete Rule"));
        ASSERT_NE(remove, nullptr);
        std::string look = theme.color(QPalette::Window).name().toStdString();
        EXPECT_GE(strongestInk(pictureOf(*remove), remove->rect().adjusted(4, 4, -4, -4)), 4.5) << look;
        QColor title = remove->palette().color(QPalette::ButtonText);
        EXPECT_GT(title.red(), 1.3 * std::max(title.green(), title.blue()))
            << look << " " << title.name().toStdString();
    }
}

class AgentToggleTest : public RuleEditorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AgentToggleTest, OfferedWithTheDaemonFolderOrWhereTheRuleAsksForIt) {
    bool daemon = GetParam();
    if (daemon)
        std::filesystem::create_directories(world.h.home / ".claude/daemon");
    rule.target = RuleTarget::agentSession({"claude"}, false);
    open();
    auto* toggle = field<QCheckBox>("onlyWithoutPrompt");
    EXPECT_EQ(toggle->isVisible(), daemon);
    EXPECT_FALSE(toggle->isChecked());

    if (daemon) {
        toggle->click();
        EXPECT_EQ(world.stored().at(0).target, RuleTarget::agentSession({"claude"}, true));
    }

    // A rule that already asks for sessions without a prompt can always be switched back.
    world.model().ruleBook().updateRule([&] {
        auto r = current();
        r.target = RuleTarget::emptyClaudeSession();
        return r;
    }());
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_TRUE(toggle->isChecked());
    toggle->click();
    EXPECT_EQ(world.stored().at(0).target, RuleTarget::agentSession({"claude"}, false));
    EXPECT_EQ(toggle->isVisible(), daemon);
}

INSTANTIATE_TEST_SUITE_P(DaemonFolder, AgentToggleTest, ::testing::Bool());

} // namespace
} // namespace pelmora
