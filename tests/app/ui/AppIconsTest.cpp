#include "app/ui/common/AppIcons.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <sys/stat.h>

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
    auto fifo = (dir / "fifo.png").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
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
        {"fifo-file.desktop", entry(fifo), false},
        {"folder.desktop", entry(dir.path().string()), false},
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

bool anythingDrawn(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0)
                return true;
    return false;
}

TEST(AppIcons, EveryThemedNameTheViewsUseHasADrawingOfOurs) {
    // No icon theme on the test's platform: what shows is our own drawing.
    QImage plain = image(AppIcons::symbol(AppIcons::Symbol::application));
    std::vector<QImage> seen;
    for (const char* name :
         {"folder", "view-list-details", "view-filter", "document-open-recent", "office-chart-bar",
          "emblem-ok-symbolic", "preferences-other", "vcs-merge", "view-right-pane", "user-trash", "list-add",
          "document-send", "view-visible", "dialog-warning", "edit-select"}) {
        QImage drawn = image(AppIcons::themed(name));
        EXPECT_TRUE(anythingDrawn(drawn)) << name;
        EXPECT_NE(drawn, plain) << name;
        // Each a drawing of its own.
        for (const QImage& other : seen)
            EXPECT_NE(drawn, other) << name;
        seen.push_back(drawn);
    }
    // A name without a drawing of ours still shows something.
    EXPECT_EQ(image(AppIcons::themed("no-such-icon-anywhere")), plain);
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
