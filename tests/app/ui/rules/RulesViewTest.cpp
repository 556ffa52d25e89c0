/*
 * Drives the rules section view on top of a RulesWorld: a started model with one node command and
 * two processes of one desktop app. Each test fills or clears the rule book first and only then
 * calls open. open builds the view from the model's rule book, process lines, history and desktop,
 * and shows it laid out. Checks then look at both sides. Widgets are found by object name or
 * button text. The model's rule book and the rules file on disk are read back to confirm that what
 * was done in the view reached them.
 */
#include "app/ui/rules/RulesView.h"
#include "app/ui/DialogCheck.h"
#include "app/ui/Ink.h"
#include "app/ui/rules/NewRuleSheet.h"
#include "app/ui/rules/RuleEditor.h"
#include "app/ui/rules/RuleListModel.h"
#include "app/ui/rules/RulesWorld.h"
#include "app/ui/shell/SectionViews.h"

#include <QAccessible>
#include <QAction>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace pelmora {
namespace {

using namespace testing;
using testing::button;

// A command rule with a fresh id and a 30-minute condition, so it is never the missing-condition
// case. enabled and dryRun keep Rule's defaults, which the list shows as Off.
Rule namedRule(std::string name, std::vector<std::string> patterns) {
    Rule rule;
    rule.id = Uuid::random();
    rule.name = std::move(name);
    rule.target = RuleTarget::command(std::move(patterns));
    rule.unusedMinutes = 30;
    return rule;
}

// world lives for the whole test, view only after open. view is declared after world, so it is
// destroyed first and never outlives the model it reads.
class RulesViewTest : public ::testing::Test {
protected:
    RulesWorld world;
    std::unique_ptr<RulesView> view;

    void SetUp() override {
        // The node process carries arguments. The two Editor processes share one desktop id, which
        // the new-rule sheet later shows as a single app.
        world.add(100, "node", 80 * RulesWorld::MiB, {"node", "server.js"});
        world.addApp(200, "org.example.Editor", "Editor", 300 * RulesWorld::MiB);
        world.addApp(201, "org.example.Editor", "Editor", 100 * RulesWorld::MiB);
        ASSERT_TRUE(world.start());
        world.model().navigation().setSection(AppSection::rules);
    }

    void open() {
        view = std::make_unique<RulesView>(world.model().ruleBook(), world.model().processLines(),
                                           world.model().machineHistory(), world.model().desktop());
        showNow(*view);
    }

    QListView* list() { return view->findChild<QListView*>(QStringLiteral("rules")); }
    // Returns -1 unless exactly one index is selected, so no selection and a multiple selection
    // both fail a row check.
    int selectedRow() {
        auto rows = list()->selectionModel()->selectedIndexes();
        return rows.size() == 1 ? rows.first().row() : -1;
    }
    // The empty state needs the addRuleEmpty button visible and no editor. Either condition alone
    // does not count.
    bool emptyStateShown() {
        auto* empty = view->findChild<QPushButton*>(QStringLiteral("addRuleEmpty"));
        return empty && empty->isVisible() && !view->editor();
    }
};

TEST_F(RulesViewTest, TheSectionShowsThisView) {
    // createSectionView gets no parent, so the unique_ptr owns the page and deletes it.
    std::unique_ptr<QWidget> page(createSectionView(AppSection::rules, world.model(), nullptr));
    EXPECT_TRUE(qobject_cast<RulesView*>(page.get()));
}

// Share Rules opens its menu at once; its arrow stands after its title, centred on it, not under it.
TEST_F(RulesViewTest, TheShareMenusArrowStandsAfterItsTitle) {
    open();
    auto* share = view->findChild<QToolButton*>(QStringLiteral("shareRules"));
    ASSERT_NE(share, nullptr);
    // Ink runs are taken inside the button with a 2-pixel margin. The last run is treated as the
    // arrow and the union of all the earlier ones as the title.
    auto runs = inkRuns(pictureOf(*share), share->rect().adjusted(2, 2, -2, -2), 2);
    ASSERT_GE(runs.size(), 2u);
    QRect arrow = runs.back();
    QRect title;
    for (std::size_t i = 0; i + 1 < runs.size(); ++i)
        title |= runs[i];
    EXPECT_GT(arrow.left(), title.right());
    EXPECT_NEAR(arrow.center().y(), title.center().y(), 2);
    EXPECT_LE(arrow.bottom(), title.bottom());
    EXPECT_LT(arrow.height(), title.height());
}

TEST_F(RulesViewTest, AddingARuleSelectsItInLogOnly) {
    // Starts from an empty rule book, so the added rule is the only one and lands at row 0. The
    // share menu's second action is disabled while there are no rules and enabled once one exists.
    world.model().ruleBook().setRules({});
    open();
    EXPECT_TRUE(emptyStateShown());
    EXPECT_FALSE(
        view->findChild<QToolButton*>(QStringLiteral("shareRules"))->menu()->actions()[1]->isEnabled());

    view->findChild<QAction*>(QStringLiteral("addRule"))->trigger();
    QPointer<NewRuleSheet> sheet = view->newRuleSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->kind(), TargetKind::app);
    auto* add = button(*sheet, QStringLiteral("Add Rule"));
    // Add Rule stays disabled until an app is picked in the suggestions. Picking one also fills in
    // a generated rule name.
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("ruleDescription"))->text(),
              QStringLiteral("Choose an app."));

    // The editor's two processes are one app.
    auto* apps = sheet->findChild<QListWidget*>(QStringLiteral("suggestions"));
    ASSERT_EQ(apps->count(), 1);
    EXPECT_EQ(apps->item(0)->text(), QStringLiteral("Editor"));
    apps->setCurrentRow(0);
    EXPECT_TRUE(add->isEnabled());
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("ruleName"))->text(),
              QStringLiteral("Restart Editor when it grows"));

    // Return twice before the sheet is gone adds one rule.
    QTest::keyClick(sheet, Qt::Key_Return);
    // The first Return may already close and delete the sheet. The QPointer then turns null, which
    // is why the second press is guarded.
    if (sheet)
        QTest::keyClick(sheet, Qt::Key_Return);
    // Two presses still add one rule. It is enabled and in dry-run, targets the editor app with a
    // 1024 MB condition, and its adding asks for notification permission once.
    ASSERT_EQ(world.model().ruleBook().rules().size(), 1u);
    const Rule& added = world.model().ruleBook().rules()[0];
    EXPECT_TRUE(added.enabled);
    EXPECT_TRUE(added.dryRun);
    EXPECT_EQ(added.target, RuleTarget::app("org.example.Editor", "Editor"));
    EXPECT_EQ(added.memoryMB, 1024);
    EXPECT_EQ(world.h.notifications->authorizationRequests, 1);
    // The rule book writes through to disk: the stored file equals the rules in memory.
    EXPECT_EQ(world.stored(), world.model().ruleBook().rules());

    EXPECT_EQ(world.model().ruleBook().selectedRule(), added.id);
    EXPECT_EQ(selectedRow(), 0);
    ASSERT_TRUE(view->editor());
    EXPECT_EQ(view->editor()->ruleID(), added.id);
    EXPECT_TRUE(button(*view->editor(), QStringLiteral("Log Only"))->isChecked());
    // Runs posted events and flushes deferred deletes; only after that is the sheet object itself
    // gone.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet);
    EXPECT_TRUE(
        view->findChild<QToolButton*>(QStringLiteral("shareRules"))->menu()->actions()[1]->isEnabled());
}

TEST_F(RulesViewTest, EscapeCancelsTheSheet) {
    world.model().ruleBook().setRules({});
    open();
    // Asking again while a sheet is open returns the same sheet rather than a second one.
    auto* sheet = view->openNewRuleSheet(TargetKind::agent);
    EXPECT_EQ(view->openNewRuleSheet(), sheet);
    EXPECT_TRUE(testing::standsOver(sheet, view.get()));
    // Agents always have a rule, even with no session running.
    EXPECT_TRUE(button(*sheet, QStringLiteral("Add Rule"))->isEnabled());
    // Escape hides the sheet without adding a rule or asking for notification permission.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(world.model().ruleBook().rules().empty());
    EXPECT_EQ(world.h.notifications->authorizationRequests, 0);
}

TEST_F(RulesViewTest, ListRowsFollowTheRulesAndKeepTheSelection) {
    auto first = namedRule("Node servers", {"node"});
    auto second = namedRule("Rails", {"rails"});
    second.enabled = true;
    second.dryRun = false;
    world.model().ruleBook().setRules({first, second});
    world.model().ruleBook().setSelectedRule(second.id);
    open();

    auto* rows = list()->model();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->index(0, 0).data().toString(), QStringLiteral("Node servers"));
    // The Node servers rule matches the one running node process. Rails matches nothing, and its
    // status role is an empty string rather than a zero count.
    EXPECT_EQ(rows->index(0, 0).data(RuleListModel::statusRole).toString(),
              QStringLiteral("1 match running"));
    EXPECT_EQ(rows->index(0, 0).data(RuleListModel::modeRole).toString(), QStringLiteral("Off"));
    EXPECT_EQ(rows->index(1, 0).data(RuleListModel::statusRole).toString(), QString());
    EXPECT_EQ(rows->index(1, 0).data(RuleListModel::modeRole).toString(), QStringLiteral("On"));
    EXPECT_TRUE(rows->index(1, 0).data(RuleListModel::onRole).toBool());
    // The selection set in the model before open is shown in the list.
    EXPECT_EQ(selectedRow(), 1);
    // A screen reader reads a row as it is seen: name, mode, what the rule does, what it matches now.
    QAccessibleInterface* listRead = QAccessible::queryAccessibleInterface(list());
    ASSERT_TRUE(listRead && listRead->tableInterface());
    EXPECT_EQ(listRead->tableInterface()->cellAt(0, 0)->text(QAccessible::Name),
              "Node servers, Off, " + rows->index(0, 0).data(RuleListModel::summaryRole).toString() +
                  ", 1 match running");
    EXPECT_EQ(listRead->tableInterface()->cellAt(1, 0)->text(QAccessible::Name),
              "Rails, On, " + rows->index(1, 0).data(RuleListModel::summaryRole).toString());

    // Samples and a rule added in front keep the chosen rule chosen, and its editor.
    RuleEditor* editor = view->editor();
    // A sample tick and a rule inserted in front move the chosen rule from row 1 to row 2. The
    // editor pointer is unchanged, so neither event rebuilt it.
    ASSERT_TRUE(world.tick());
    auto third = namedRule("First", {"x"});
    world.model().ruleBook().setRules({third, first, second});
    EXPECT_EQ(selectedRow(), 2);
    EXPECT_EQ(view->editor(), editor);

    // Choosing a row selects its rule in the model, with a new editor.
    list()->setCurrentIndex(rows->index(0, 0));
    EXPECT_EQ(world.model().ruleBook().selectedRule(), third.id);
    ASSERT_TRUE(view->editor());
    EXPECT_EQ(view->editor()->ruleID(), third.id);

    // A selection that names no rule shows the empty state.
    world.model().ruleBook().setSelectedRule(Uuid::random());
    EXPECT_TRUE(emptyStateShown());
}

TEST_F(RulesViewTest, TheDeleteKey) {
    auto first = namedRule("Node servers", {"node"});
    auto second = namedRule("Rails", {"rails"});
    world.model().ruleBook().setRules({first, second});
    // With the selection cleared before open, the first Delete has nothing to act on and removes
    // nothing.
    world.model().ruleBook().setSelectedRule(std::nullopt);
    open();
    list()->setFocus();

    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(world.model().ruleBook().rules().size(), 2u);

    list()->setCurrentIndex(list()->model()->index(1, 0));
    ASSERT_EQ(world.model().ruleBook().selectedRule(), second.id);
    QTest::keyClick(list(), Qt::Key_Delete);
    // Deleting removes the rule from both the book and the file, clears the selection and shows
    // the empty state.
    EXPECT_EQ(world.model().ruleBook().rules(), std::vector<Rule>{first});
    EXPECT_EQ(world.stored(), std::vector<Rule>{first});
    EXPECT_EQ(world.model().ruleBook().selectedRule(), std::nullopt);
    EXPECT_TRUE(emptyStateShown());
}

TEST_F(RulesViewTest, ContextMenuActsOnTheRowsItWasOpenedFor) {
    auto first = namedRule("Node servers", {"node"});
    auto second = namedRule("Rails", {"rails"});
    world.model().ruleBook().setRules({first, second});
    open();

    // Builds the context menu for a set of rule ids and keeps only named actions. Index 0 is then
    // Export… and index 1 is Delete, whatever separators lie between them.
    auto actions = [&](std::set<Uuid> ids) {
        auto* menu = view->contextMenu(ids);
        std::vector<QAction*> named;
        for (auto* action : menu->actions())
            if (!action->isSeparator())
                named.push_back(action);
        return named;
    };
    auto shown = actions({second.id});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]->text(), QStringLiteral("Export…"));
    EXPECT_EQ(shown[1]->text(), QStringLiteral("Delete"));
    shown[0]->trigger();
    EXPECT_EQ(world.model().ruleBook().exporting(), std::vector<Rule>{second});

    // Away from any row: nothing to export, nothing deleted.
    actions({})[0]->trigger();
    EXPECT_EQ(world.model().ruleBook().exporting(), std::vector<Rule>{});
    actions({})[1]->trigger();
    EXPECT_EQ(world.model().ruleBook().rules().size(), 2u);

    // Delete acts on the ids the menu was built for, not on the rule chosen earlier.
    actions({first.id})[1]->trigger();
    EXPECT_EQ(world.model().ruleBook().rules(), std::vector<Rule>{second});

    // The share menu's first action starts an import, and its second exports every rule in the
    // book.
    auto share = view->findChild<QToolButton*>(QStringLiteral("shareRules"))->menu()->actions();
    share[0]->trigger();
    EXPECT_TRUE(world.model().ruleBook().importing());
    share[1]->trigger();
    EXPECT_EQ(world.model().ruleBook().exporting(), world.model().ruleBook().rules());
}

// While hidden, the list does not follow the rule book. On show it catches up, selecting and
// editing the rule added in the meantime.
TEST_F(RulesViewTest, AHiddenViewCatchesUpWhenShown) {
    world.model().ruleBook().setRules({namedRule("Node servers", {"node"})});
    open();
    view->hide();
    auto rule = namedRule("Rails", {"rails"});
    world.model().ruleBook().addRule(rule);
    EXPECT_EQ(list()->model()->rowCount(), 1);
    view->show();
    EXPECT_EQ(list()->model()->rowCount(), 2);
    EXPECT_EQ(selectedRow(), 1);
    ASSERT_TRUE(view->editor());
    EXPECT_EQ(view->editor()->ruleID(), rule.id);
}

} // namespace
} // namespace pelmora
