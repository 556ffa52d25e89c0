#include "app/ui/common/AppIcons.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

namespace pelmora {
namespace {

QImage image(const QIcon& icon) {
    return icon.pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

std::string entry(const std::string& icon) {
    return "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\nIcon=" + icon + "\n";
}

std::string square(const testing::TempDir& dir, const std::string& name, Qt::GlobalColor color) {
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(color);
    auto file = (dir / name).string();
    picture.save(QString::fromStdString(file));
    return file;
}

TEST(AppIcons, FromTheEntrysIconFileElseThePlainAppIcon) {
    testing::TempDir dir;
    auto red = square(dir, "red.png", Qt::red);
    QImage plain = image(AppIcons::symbol(AppIcons::Symbol::application));
    ASSERT_FALSE(plain.isNull());
    struct Case {
        std::string name;
        std::optional<std::string> content;
        bool isRed;
    };
    const Case cases[] = {
        {"file.desktop", entry(red), true},
        {"missing-file.desktop", entry((dir / "gone.png").string()), false},
        {"no-icon.desktop", entry(""), false},
        {"unknown-theme-name.desktop", entry("no-such-icon-anywhere"), false},
        {"not-there.desktop", std::nullopt, false},
    };
    for (const auto& c : cases) {
        if (c.content)
            dir.write(c.name, *c.content);
        QIcon icon = AppIcons::icon((dir / c.name).string());
        ASSERT_FALSE(icon.isNull()) << c.name;
        QImage shown = image(icon);
        EXPECT_EQ(shown.pixelColor(8, 8) == QColor(Qt::red), c.isRed) << c.name;
        if (!c.isRed) {
            EXPECT_EQ(shown, plain) << c.name;
        }
    }
}

TEST(AppIcons, OneLookUpPerPathForTheRun) {
    testing::TempDir dir;
    auto red = square(dir, "red.png", Qt::red);
    auto blue = square(dir, "blue.png", Qt::blue);
    auto path = dir.write("app.desktop", entry(red)).string();
    EXPECT_EQ(image(AppIcons::icon(path)).pixelColor(8, 8), QColor(Qt::red));
    // The entry changes: the icon asked for first stays for the rest of the run.
    dir.write("app.desktop", entry(blue));
    EXPECT_EQ(image(AppIcons::icon(path)).pixelColor(8, 8), QColor(Qt::red));
    // A path that did not exist when first asked for stays without its own icon.
    auto late = (dir / "late.desktop").string();
    QImage before = image(AppIcons::icon(late));
    dir.write("late.desktop", entry(blue));
    EXPECT_EQ(image(AppIcons::icon(late)), before);
}

TEST(AppIcons, SymbolsAndTrayIconsAlwaysDraw) {
    for (auto symbol : {AppIcons::Symbol::application, AppIcons::Symbol::terminal, AppIcons::Symbol::settings,
                        AppIcons::Symbol::quit})
        EXPECT_FALSE(image(AppIcons::symbol(symbol)).isNull());
    QImage normal = image(AppIcons::tray(false));
    QImage tight = image(AppIcons::tray(true));
    ASSERT_FALSE(normal.isNull());
    EXPECT_NE(normal, tight);
    // Something is drawn: not every pixel is transparent.
    bool drawn = false;
    for (int y = 0; y < tight.height(); ++y)
        for (int x = 0; x < tight.width(); ++x)
            drawn = drawn || tight.pixelColor(x, y).alpha() > 0;
    EXPECT_TRUE(drawn);
}

} // namespace
} // namespace pelmora
