#include "app/ui/rules/NewRuleSheet.h"
#include "app/model/text/Format.h"
#include "app/ui/rules/RulesWorld.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace pelmora {
namespace {

using namespace testing;

class NewRuleSheetTest : public ::testing::Test {
protected:
    RulesWorld world;
    std::unique_ptr<NewRuleSheet> sheet;

    void SetUp() override {
        world.add(100, "puma", 50 * RulesWorld::MiB);
        world.add(101, "node", 90 * RulesWorld::MiB, {"node", "/home/me/web/node_modules/vite/bin/vite.js"});
        world.addApp(200, "org.example.Editor", "Editor", 300 * RulesWorld::MiB);
        world.addApp(300, "org.pelmora.Pelmora", "Pelmora", 900 * RulesWorld::MiB);
    }

    void open(TargetKind kind) {
        ASSERT_TRUE(world.start());
        world.model().ruleBook().setRules({});
        sheet = std::make_unique<NewRuleSheet>(world.model().ruleBook(), world.model().processLines(),
                                               world.model().machineHistory(), world.model().desktop(), kind);
        sheet->show();
        QApplication::processEvents();
    }

    QListWidget* list() { return sheet->findChild<QListWidget*>(QStringLiteral("suggestions")); }
    QLineEdit* typed() { return sheet->findChild<QLineEdit*>(QStringLiteral("typed")); }
    QCheckBox* toggle() { return sheet->findChild<QCheckBox*>(QStringLiteral("onlyWithoutPrompt")); }
    QString label(const char* name) { return sheet->findChild<QLabel*>(QLatin1String(name))->text(); }
    QPushButton* add() {
        for (auto* each : sheet->findChildren<QPushButton*>())
            if (each->text() == QStringLiteral("Add Rule"))
                return each;
        return nullptr;
    }
    QStringList rows() {
        QStringList titles;
        for (int i = 0; i < list()->count(); ++i)
            titles << list()->item(i)->text();
        return titles;
    }
    void select(const QString& title) {
        auto found = list()->findItems(title, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        list()->setCurrentItem(found.first());
    }
    void kind(TargetKind kind) { sheet->findChild<QButtonGroup*>()->button(static_cast<int>(kind))->click(); }
};

TEST_F(NewRuleSheetTest, OpensOnAKindAtItsSize) {
    open(TargetKind::agent);
    EXPECT_EQ(sheet->size(), QSize(540, 480));
    EXPECT_EQ(sheet->kind(), TargetKind::agent);
    EXPECT_TRUE(sheet->findChild<QButtonGroup*>()->button(static_cast<int>(TargetKind::agent))->isChecked());
    EXPECT_FALSE(list()->isVisible());
}

TEST_F(NewRuleSheetTest, AppsWithoutTheApplicationItself) {
    open(TargetKind::app);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("Editor")});
    EXPECT_FALSE(add()->isEnabled());
    // Read as a list named by the line over it and labelled by that line, each row with the figure it
    // shows at its end.
    QAccessibleInterface* listRead = QAccessible::queryAccessibleInterface(list());
    ASSERT_TRUE(listRead);
    EXPECT_EQ(listRead->role(), QAccessible::List);
    EXPECT_EQ(listRead->text(QAccessible::Name), "Apps running now");
    auto labels = listRead->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front().first->object(), sheet->findChild<QLabel*>(QStringLiteral("listHeader")));
    ASSERT_EQ(listRead->childCount(), 1);
    QString figure = list()->item(0)->data(Qt::UserRole + 1).toString();
    EXPECT_TRUE(figure.endsWith(" MB")) << figure.toStdString();
    QAccessibleInterface* row = listRead->child(0);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name), "Editor, " + figure);
    // Chosen as a screen reader chooses it.
    ASSERT_TRUE(row->actionInterface());
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(list()->item(0)->isSelected());
    EXPECT_TRUE(row->state().selected);
    select(QStringLiteral("Editor"));
    EXPECT_EQ(label("ruleName"), QStringLiteral("Restart Editor when it grows"));
    EXPECT_TRUE(label("ruleDescription")
                    .endsWith(QStringLiteral(
                        ". Starts in Log Only, so it only writes what it would do to Activity.")));
    EXPECT_EQ(sheet->rule()->memoryMB, 512);
}

TEST_F(NewRuleSheetTest, TypedTextWinsOverTheChosenCommand) {
    open(TargetKind::command);
    EXPECT_EQ(rows(), (QStringList{"vite.js", "puma"}));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(list())->text(QAccessible::Name), "Commands running now");
    EXPECT_EQ(label("ruleDescription"), QStringLiteral("Choose a process or type part of its command line."));
    select(QStringLiteral("puma"));
    EXPECT_EQ(sheet->rule()->name, "Stop idle puma");

    QTest::keyClicks(typed(), " rails , next dev ");
    EXPECT_EQ(sheet->rule()->name, "Stop idle rails , next dev");
    EXPECT_EQ(sheet->rule()->target, RuleTarget::command({"rails", "next dev"}));
    EXPECT_EQ(list()->currentItem()->text(), QStringLiteral("puma"));

    typed()->clear();
    EXPECT_EQ(sheet->rule()->name, "Stop idle puma");

    // Return in the field adds the rule, once.
    QTest::keyClicks(typed(), "next dev");
    QTest::keyClick(typed(), Qt::Key_Return);
    QTest::keyClick(typed(), Qt::Key_Return);
    ASSERT_EQ(world.model().ruleBook().rules().size(), 1u);
    EXPECT_EQ(world.model().ruleBook().rules()[0].target, RuleTarget::command({"next dev"}));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(world.h.notifications->authorizationRequests, 1);
}

TEST_F(NewRuleSheetTest, AnotherKindForgetsTheChoiceAndTheText) {
    open(TargetKind::app);
    select(QStringLiteral("Editor"));
    kind(TargetKind::command);
    EXPECT_FALSE(sheet->rule());
    QTest::keyClicks(typed(), "puma");
    kind(TargetKind::app);
    kind(TargetKind::command);
    EXPECT_EQ(typed()->text(), QString());
    EXPECT_TRUE(list()->selectedItems().isEmpty());
    EXPECT_FALSE(sheet->rule());
}

TEST_F(NewRuleSheetTest, ASampleKeepsTheChosenRowByItsId) {
    open(TargetKind::command);
    select(QStringLiteral("puma"));
    // puma now outgrows vite.js and moves to the top.
    (*world.processes)[100].status.footprint = 500 * RulesWorld::MiB;
    ASSERT_TRUE(world.tick());
    EXPECT_EQ(rows(), (QStringList{"puma", "vite.js"}));
    EXPECT_EQ(list()->selectedItems().value(0)->text(), QStringLiteral("puma"));

    // Gone for a while: no rule; back again: chosen again.
    auto puma = (*world.processes)[100];
    world.processes->remove(100);
    ASSERT_TRUE(world.tick());
    EXPECT_FALSE(sheet->rule());
    EXPECT_FALSE(add()->isEnabled());
    world.processes->add(100, puma);
    ASSERT_TRUE(world.tick());
    ASSERT_TRUE(sheet->rule());
    EXPECT_EQ(sheet->rule()->name, "Stop idle puma");
}

TEST_F(NewRuleSheetTest, ASecondReturnWhileTheFirstIsHandledAddsNothing) {
    open(TargetKind::agent);
    int presses = 0;
    QObject::connect(&world.model().ruleBook(), &RuleBook::rulesChanged, sheet.get(), [&] {
        if (presses++ == 0)
            QTest::keyClick(sheet.get(), Qt::Key_Return);
    });
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(world.model().ruleBook().rules().size(), 1u);
    EXPECT_EQ(world.h.notifications->authorizationRequests, 1);
}

class AgentSheetTest : public NewRuleSheetTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AgentSheetTest, TheToggleOnlyWithTheDaemonFolder) {
    bool daemon = GetParam();
    if (daemon)
        std::filesystem::create_directories(world.h.home / ".claude/daemon");
    open(TargetKind::agent);
    EXPECT_EQ(toggle()->isVisible(), daemon);
    // No agent runs: the rule applies to sessions started later.
    EXPECT_TRUE(sheet->findChild<QLabel*>(QStringLiteral("noAgents"))->isVisible());
    EXPECT_EQ(sheet->rule()->name, "Idle AI agent sessions");
    EXPECT_EQ(sheet->rule()->unusedMinutes, 60);
    EXPECT_TRUE(add()->isEnabled());
    if (!daemon)
        return;
    toggle()->click();
    EXPECT_EQ(sheet->rule()->name, "Claude Code sessions that never got a prompt");
    EXPECT_EQ(sheet->rule()->unusedMinutes, 30);
    EXPECT_EQ(sheet->rule()->target, RuleTarget::agentSession(Rule::defaultAgentNames(), true));
}

INSTANTIATE_TEST_SUITE_P(DaemonFolder, AgentSheetTest, ::testing::Bool());

TEST_F(NewRuleSheetTest, AgentSessionsRunningNow) {
    world.add(400, "codex", 200 * RulesWorld::MiB);
    open(TargetKind::agent);
    auto* agents = sheet->findChild<QListWidget*>(QStringLiteral("agents"));
    ASSERT_EQ(agents->count(), 1);
    EXPECT_EQ(agents->item(0)->data(Qt::UserRole + 1).toString(),
              QString::fromStdString(Format::bytes(200 * RulesWorld::MiB)));
    EXPECT_FALSE(sheet->findChild<QLabel*>(QStringLiteral("noAgents"))->isVisible());
    EXPECT_EQ(agents->selectionMode(), QAbstractItemView::NoSelection);
}

} // namespace
} // namespace pelmora
