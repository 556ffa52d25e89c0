#include "app/ui/panel/TrayIcon.h"
#include "app/ui/UiWorld.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/panel/MenuBarPanel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

namespace pelmora {
namespace {

QAction* action(const TrayIcon& tray, const QString& text) {
    for (QAction* a : tray.menu()->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

QImage trayImage(const QIcon& icon) {
    return icon.pixmap(QSize(22, 22), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(TrayIcon, IconAndTooltipFollowTightMemory) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start());
    TrayIcon tray(world.model());
    EXPECT_EQ(tray.systemTrayIcon()->toolTip(), "Pelmora");
    EXPECT_EQ(trayImage(tray.systemTrayIcon()->icon()), trayImage(AppIcons::tray(false)));

    world.machine->memoryReading.pressureLevel = 4;
    ASSERT_TRUE(world.tick());
    ASSERT_TRUE(world.model().memoryTight());
    EXPECT_EQ(tray.systemTrayIcon()->toolTip(), "Pelmora, memory is tight");
    EXPECT_EQ(trayImage(tray.systemTrayIcon()->icon()), trayImage(AppIcons::tray(true)));
    EXPECT_NE(trayImage(AppIcons::tray(true)), trayImage(AppIcons::tray(false)));

    world.machine->memoryReading.pressureLevel = 1;
    ASSERT_TRUE(world.tick());
    EXPECT_EQ(tray.systemTrayIcon()->toolTip(), "Pelmora");
}

TEST(TrayIcon, AsksForTheMainWindowWheneverTheModelDoes) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start());
    TrayIcon tray(world.model());
    QSignalSpy window(&tray, &TrayIcon::mainWindowRequested);
    world.model().open(AppSection::history);
    world.model().open(AppSection::history);
    EXPECT_EQ(window.count(), 2);
    // Also while the icon is hidden: a notification's click still brings the window.
    world.model().settings().setShowInMenuBar(false);
    world.model().open(AppSection::rules);
    EXPECT_EQ(window.count(), 3);
}

TEST(TrayIcon, MenuOffersThePanelsWaysOn) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start());
    TrayIcon tray(world.model());
    QSignalSpy window(&tray, &TrayIcon::mainWindowRequested);
    QSignalSpy settings(&tray, &TrayIcon::settingsRequested);
    std::vector<QString> texts;
    for (QAction* a : tray.menu()->actions())
        if (!a->isSeparator())
            texts.push_back(a->text());
    EXPECT_EQ(texts, (std::vector<QString>{"Open Pelmora", "Pause rules", "Settings…", "Quit Pelmora"}));

    action(tray, "Open Pelmora")->trigger();
    EXPECT_EQ(window.count(), 1);
    action(tray, "Settings…")->trigger();
    EXPECT_EQ(settings.count(), 1);

    QAction* pause = action(tray, "Pause rules");
    EXPECT_FALSE(pause->isChecked());
    pause->trigger();
    EXPECT_TRUE(world.model().rulesPaused());
    world.model().setRulesPaused(false);
    EXPECT_FALSE(pause->isChecked());
}

TEST(TrayIcon, AClickOpensThePanelAndTheNextClosesIt) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start());
    TrayIcon tray(world.model());
    QSignalSpy window(&tray, &TrayIcon::mainWindowRequested);
    tray.togglePanel();
    EXPECT_TRUE(tray.panel()->isVisible());
    tray.togglePanel();
    EXPECT_FALSE(tray.panel()->isVisible());
    // A click right after the panel closed is the click that closed it.
    tray.togglePanel();
    EXPECT_FALSE(tray.panel()->isVisible());
    world.h.clock->advance(0.35);
    tray.togglePanel();
    EXPECT_TRUE(tray.panel()->isVisible());
    // The panel's own ways on pass through the tray.
    tray.panel()->openButton()->click();
    EXPECT_EQ(window.count(), 1);
}

TEST(TrayIcon, ShownWhileTheSettingIsOn) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start());
    TrayIcon tray(world.model());
    EXPECT_TRUE(tray.isVisible());
    tray.togglePanel();
    ASSERT_TRUE(tray.panel()->isVisible());

    world.model().settings().setShowInMenuBar(false);
    EXPECT_FALSE(tray.isVisible());
    EXPECT_FALSE(tray.panel()->isVisible());
    world.model().settings().setShowInMenuBar(true);
    EXPECT_TRUE(tray.isVisible());

    // Off when it starts: it starts hidden.
    world.model().settings().setShowInMenuBar(false);
    TrayIcon later(world.model());
    EXPECT_FALSE(later.isVisible());
}

} // namespace
} // namespace pelmora
