#include "app/ui/common/Accessibility.h"
#include "app/model/AppModel.h"
#include "app/ui/UiWorld.h"
#include "app/ui/common/SegmentedPicker.h"
#include "app/ui/shell/Sidebar.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace pelmora {
namespace {

QStringList childNames(QAccessibleInterface* parent, QAccessible::Role role) {
    QStringList out;
    for (int i = 0; i < parent->childCount(); ++i)
        if (QAccessibleInterface* child = parent->child(i); child && child->role() == role)
            out << child->text(QAccessible::Name);
    return out;
}

// The sidebar reads as a list of sections under their groups' headings, a section's count read after its
// title; a row's own action chooses its section.
TEST(SidebarAccessibility, SectionsUnderHeadingsChosenByTheirAction) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start(true));
    AppModel& m = world.model();
    Sidebar sidebar(m.navigation(), m.suggestions(), m.ruleBook(), m.processLines());
    sidebar.show();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&sidebar);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), "Sections");
    EXPECT_EQ(childNames(list, QAccessible::Heading), (QStringList{"Now", "Over Time", "Automation"}));
    QStringList sections = childNames(list, QAccessible::ListItem);
    ASSERT_EQ(sections.size(), 7);
    EXPECT_EQ(sections[0], "Processes");
    EXPECT_EQ(sections[2], "Suggestions") << "a section without a count reads its title alone";
    int enabledRules = sidebar.badge(AppSection::rules);
    ASSERT_GT(enabledRules, 0) << "the demo world has rules";
    EXPECT_EQ(sections[5], QStringLiteral("Rules, %1").arg(enabledRules));
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* row = list->child(i);
        EXPECT_EQ(list->indexOfChild(row), i);
        EXPECT_EQ(row->parent(), list);
        EXPECT_EQ(row->state().selectable, row->role() == QAccessible::ListItem)
            << row->text(QAccessible::Name).toStdString();
    }

    // Qt tells of a row that took the focus or the selection by its place among the children of a tree,
    // the header row first: the list counts its children as a tree of the same rows does.
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    for (int i = 0; i < sidebar.topLevelItemCount(); ++i)
        tree.addTopLevelItem(sidebar.topLevelItem(i)->clone());
    tree.expandAll();
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(&tree);
    ASSERT_EQ(rows->childCount(), list->childCount());
    for (int i = 1; i < list->childCount(); ++i)
        EXPECT_EQ(list->child(i)->text(QAccessible::Name), rows->child(i)->text(QAccessible::Name)) << i;

    // The row's own action chooses its section, as a screen reader's command does.
    QAccessibleInterface* rules = nullptr;
    for (int i = 0; i < list->childCount(); ++i)
        if (list->child(i)->text(QAccessible::Name).startsWith("Rules"))
            rules = list->child(i);
    ASSERT_TRUE(rules && rules->actionInterface());
    rules->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(world.model().navigation().section(), AppSection::rules);
    EXPECT_TRUE(rules->state().selected);
}

// A segmented control is one choice among several: radio buttons in a group named by its title.
TEST(SegmentAccessibility, OneChoiceAmongSeveralInANamedGroup) {
    SegmentedPicker picker(QStringLiteral("Range"));
    picker.addSegment(0, QStringLiteral("1 Hour"));
    picker.addSegment(1, QStringLiteral("6 Hours"));
    picker.setCurrent(1);
    picker.show();
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(&picker);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), "Range");
    ASSERT_EQ(group->childCount(), 2);
    QAccessibleInterface* first = group->child(0);
    EXPECT_EQ(first->role(), QAccessible::RadioButton);
    EXPECT_EQ(first->text(QAccessible::Name), "1 Hour");
    EXPECT_TRUE(first->state().checkable);
    EXPECT_FALSE(first->state().checked);
    EXPECT_TRUE(group->child(1)->state().checked);

    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(picker.current(), 0);
    EXPECT_TRUE(first->state().checked);
    EXPECT_FALSE(group->child(1)->state().checked);
}

// A section's tool bar is read by its name, the button Qt adds for tools that do not fit too, and Tab
// reaches the buttons Qt makes for its actions.
TEST(ToolBarAccessibility, NamedAndItsButtonsInTheTabOrder) {
    QWidget page;
    auto* toolbar = new QToolBar(&page);
    Accessibility::setUpToolBar(toolbar, QStringLiteral("History"));
    QAction* clear = toolbar->addAction(QStringLiteral("Clear"));
    page.show();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(toolbar)->text(QAccessible::Name), "History");
    auto* more = toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_TRUE(more);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(more)->text(QAccessible::Name), "More");
    QWidget* button = toolbar->widgetForAction(clear);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
}

} // namespace
} // namespace pelmora
