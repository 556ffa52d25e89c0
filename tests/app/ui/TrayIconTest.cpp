#include "app/ui/panel/TrayIcon.h"
#include "app/ui/Palettes.h"
#include "app/ui/UiWorld.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/panel/MenuBarPanel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

#include <map>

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
    EXPECT_EQ(trayImage(tray.systemTrayIcon()->icon()),
              trayImage(AppIcons::tray(false, QGuiApplication::palette())));

    world.machine->memoryReading.pressureLevel = 4;
    ASSERT_TRUE(world.tick());
    ASSERT_TRUE(world.model().memoryTight());
    EXPECT_EQ(tray.systemTrayIcon()->toolTip(), "Pelmora, memory is tight");
    EXPECT_EQ(trayImage(tray.systemTrayIcon()->icon()),
              trayImage(AppIcons::tray(true, QGuiApplication::palette())));
    EXPECT_NE(trayImage(AppIcons::tray(true, QGuiApplication::palette())),
              trayImage(AppIcons::tray(false, QGuiApplication::palette())));

    world.machine->memoryReading.pressureLevel = 1;
    ASSERT_TRUE(world.tick());
    EXPECT_EQ(tray.systemTrayIcon()->toolTip(), "Pelmora");
}

// The icon is drawn for the panel it sits on, as symbolic tray icons are: dark on a light panel (Xfce's
// default) and light on a dark one, standing out by 3 to 1 at least in either state, the tight state
// told apart by its filled chip and its colour. A new palette redraws the icon at once.
TEST(TrayIcon, ReadsOnLightAndDarkPanelsInEitherState) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start());
    TrayIcon tray(world.model());
    auto lightness = [](const QImage& image) {
        double sum = 0;
        auto solid = testing::solidPixels(image);
        for (const QColor& pixel : solid)
            sum += pixel.lightnessF();
        return solid.empty() ? -1 : sum / static_cast<double>(solid.size());
    };
    const QPalette panels[] = {testing::lightPalette(), testing::darkPalette()};
    // By panel, then by state; the palette changes while the state stays.
    std::map<int, std::map<bool, QImage>> shown;
    for (bool tight : {false, true}) {
        world.machine->memoryReading.pressureLevel = tight ? 4 : 1;
        ASSERT_TRUE(world.tick());
        ASSERT_EQ(world.model().memoryTight(), tight);
        for (int i = 0; i < 2; ++i) {
            testing::ApplicationPalette applied(panels[i]);
            shown[i][tight] = trayImage(tray.systemTrayIcon()->icon());
        }
    }
    for (int i = 0; i < 2; ++i) {
        QColor background = panels[i].color(QPalette::Window);
        std::string name = background.name().toStdString();
        for (bool tight : {false, true})
            EXPECT_GE(testing::drawnContrast(shown[i][tight], background), 3)
                << name << (tight ? " tight" : " normal");
        if (background.lightnessF() < 0.5) {
            EXPECT_GT(lightness(shown[i][false]), background.lightnessF()) << "light on a dark panel";
        } else {
            EXPECT_LT(lightness(shown[i][false]), background.lightnessF()) << "dark on a light panel";
        }
        // Filled: far more of the tight chip is solid, and in another colour.
        auto normal = testing::solidPixels(shown[i][false]);
        auto tight = testing::solidPixels(shown[i][true]);
        EXPECT_GT(tight.size(), normal.size() * 3 / 2) << name;
        ASSERT_FALSE(normal.empty());
        ASSERT_FALSE(tight.empty());
        EXPECT_NE(normal.front().rgb(), tight.front().rgb()) << name;
    }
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
