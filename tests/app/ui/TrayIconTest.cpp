#include "app/ui/panel/TrayIcon.h"
#include "app/ui/Palettes.h"
#include "app/ui/UiWorld.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/panel/MenuBarPanel.h"
#include "app/ui/shell/SectionViews.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

#include <algorithm>
#include <map>
#include <vector>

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

// The tray's named icon as it ships, drawn at 22 pixels as a tray that does not recolour it draws it.
QImage shippedImage(bool tight) {
    QString file = QStringLiteral(PELMORA_PACKAGING "/icons/hicolor/symbolic/apps/") +
                   AppIcons::trayName(tight) + QStringLiteral(".svg");
    return trayImage(QIcon(file));
}

// Panels a tray icon sits on, by the colour of their bar; none is the application's.
struct Panel {
    const char* name;
    QColor fill;
};
const Panel panels[] = {
    // xfce4-panel takes its colour from the GTK theme: Adwaita's window colour ($bg_color in GTK 3's
    // Adwaita), and in the panel's dark mode Adwaita-dark's.
    {"xfce4-panel, light", QColor(0xf6, 0xf5, 0xf4)},
    {"xfce4-panel, dark", QColor(0x35, 0x35, 0x35)},
    // swaybar's bar when the configuration names no colours: sway's default bar background.
    {"swaybar", QColor(0x00, 0x00, 0x00)},
    // Plasma's light panel: the Breeze colour scheme's window background.
    {"KDE Plasma, light", QColor(0xef, 0xf0, 0xf1)},
};

double median(std::vector<double> values) {
    if (values.empty())
        return 1;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// How an icon reads on a panel, pixel by pixel as laid over the panel's fill: the median contrast with
// the panel of its glyph (the pixels the shape fills) and of the rest it draws around it (an outline),
// and the median contrast of each edge pixel of the glyph with the pixel just outside it.
struct Reading {
    double glyph;
    double outline;
    double edge;
};

Reading readOn(const QImage& icon, const QImage& shape, QColor panel) {
    auto shown = [&](QPoint at) { return testing::over(icon.pixelColor(at), panel); };
    // Clearly in the shape, or clearly out of it: the anti-aliased rim counts as neither.
    auto inShape = [&](QPoint at) { return shape.pixelColor(at).alphaF() >= 0.75f; };
    auto outOfShape = [&](QPoint at) { return shape.valid(at) && shape.pixelColor(at).alphaF() < 0.25f; };
    std::vector<double> glyph, outline, edge;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            QPoint at(x, y);
            if (inShape(at)) {
                glyph.push_back(contrast(shown(at), panel));
                for (QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
                    if (outOfShape(at + step))
                        edge.push_back(contrast(shown(at), shown(at + step)));
            } else if (outOfShape(at) && icon.pixelColor(at).alphaF() >= 0.75f) {
                outline.push_back(contrast(shown(at), panel));
            }
        }
    return {median(glyph), median(outline), median(edge)};
}

TEST(TrayIcon, IconAndTooltipFollowTightMemory) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start());
    TrayIcon tray(panelParts(world.model()), world.model().settings());
    EXPECT_EQ(tray.toolTip(), "Pelmora");
    EXPECT_EQ(trayImage(tray.icon()), trayImage(AppIcons::tray(false)));

    world.machine->memoryReading.pressureLevel = 4;
    ASSERT_TRUE(world.tick());
    ASSERT_TRUE(world.model().machineHistory().memoryTight());
    EXPECT_EQ(tray.toolTip(), "Pelmora, memory is tight");
    EXPECT_EQ(trayImage(tray.icon()), trayImage(AppIcons::tray(true)));

    world.machine->memoryReading.pressureLevel = 1;
    ASSERT_TRUE(world.tick());
    EXPECT_EQ(tray.toolTip(), "Pelmora");
    EXPECT_EQ(trayImage(tray.icon()), trayImage(AppIcons::tray(false)));
}

// Trays that take pixmaps draw them as they are, on a panel whose colour the program does not know: the
// icon stands out by 3 to 1 from light and dark panels alike, in either state, whatever the
// application's own colours. The tight state is told apart by its filled chip and its colour.
TEST(TrayIcon, ThePixmapsReadOnLightAndDarkPanelsInEitherState) {
    std::map<bool, QImage> drawn;
    for (const QPalette& application : {testing::lightPalette(), testing::darkPalette()}) {
        testing::ApplicationPalette applied(application);
        for (bool tight : {false, true}) {
            QImage icon = trayImage(AppIcons::tray(tight));
            if (drawn.contains(tight)) {
                EXPECT_EQ(icon, drawn[tight]) << "the application's colours changed the icon";
            }
            drawn[tight] = icon;
        }
    }
    for (bool tight : {false, true}) {
        std::string state = tight ? ", tight" : ", normal";
        QImage shape = shippedImage(tight);
        ASSERT_FALSE(shape.isNull());
        for (const Panel& panel : panels) {
            Reading reading = readOn(drawn[tight], shape, panel.fill);
            EXPECT_GE(std::max(reading.glyph, reading.outline), 3) << panel.name << state;
            EXPECT_GE(reading.edge, 3) << panel.name << state << ": the glyph's edge";
        }
    }
    // Filled: far more of the tight chip is glyph, and in another colour.
    auto glyphPixels = [](const QImage& icon, const QImage& shape) {
        std::vector<QRgb> pixels;
        for (int y = 0; y < shape.height(); ++y)
            for (int x = 0; x < shape.width(); ++x)
                if (shape.pixelColor(x, y).alphaF() >= 0.75f)
                    pixels.push_back(icon.pixel(x, y));
        return pixels;
    };
    auto normal = glyphPixels(drawn[false], shippedImage(false));
    auto tight = glyphPixels(drawn[true], shippedImage(true));
    EXPECT_GT(tight.size(), normal.size() * 3 / 2);
    ASSERT_FALSE(normal.empty());
    ASSERT_FALSE(tight.empty());
    EXPECT_NE(normal.front(), tight.front());
}

// Trays that recolour symbolic icons draw the named icon in the panel's own text colour; those that do
// not (swaybar) draw it as it ships, which must read on their panels too.
TEST(TrayIcon, TheNamedIconIsSymbolicAndReadsWhereItIsNotRecoloured) {
    for (bool tight : {false, true}) {
        std::string state = tight ? "tight" : "normal";
        EXPECT_TRUE(AppIcons::trayName(tight).endsWith("-symbolic")) << state;
        QImage shipped = shippedImage(tight);
        auto solid = testing::solidPixels(shipped);
        ASSERT_GE(solid.size(), 40u) << state;
        // One colour, which a tray can replace with its own.
        for (const QColor& pixel : solid)
            EXPECT_LE(std::abs(pixel.lightness() - solid.front().lightness()), 1) << state;
        for (const Panel& panel : panels)
            EXPECT_GE(testing::drawnContrast(shipped, panel.fill), 3) << panel.name << ", " << state;
    }
    EXPECT_NE(shippedImage(false), shippedImage(true));
}

TEST(TrayIcon, AsksForTheMainWindowWheneverTheModelDoes) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start());
    TrayIcon tray(panelParts(world.model()), world.model().settings());
    QSignalSpy window(&tray, &TrayIcon::mainWindowRequested);
    world.model().navigation().open(AppSection::history);
    world.model().navigation().open(AppSection::history);
    EXPECT_EQ(window.count(), 2);
    // Also while the icon is hidden: a notification's click still brings the window.
    world.model().settings().setShowInMenuBar(false);
    world.model().navigation().open(AppSection::rules);
    EXPECT_EQ(window.count(), 3);
}

TEST(TrayIcon, MenuOffersThePanelsWaysOn) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start());
    TrayIcon tray(panelParts(world.model()), world.model().settings());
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
    EXPECT_TRUE(world.model().ruleBook().rulesPaused());
    world.model().ruleBook().setRulesPaused(false);
    EXPECT_FALSE(pause->isChecked());
}

TEST(TrayIcon, AClickOpensThePanelAndTheNextClosesIt) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start());
    TrayIcon tray(panelParts(world.model()), world.model().settings());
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
    TrayIcon tray(panelParts(world.model()), world.model().settings());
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
    TrayIcon later(panelParts(world.model()), world.model().settings());
    EXPECT_FALSE(later.isVisible());
}

} // namespace
} // namespace pelmora
