#include "app/ui/common/AppIcons.h"
#include "core/platform/fake/FakeAppResolver.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <QDir>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace pelmora {
namespace {

QImage image(const QIcon& icon) {
    return icon.pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

AppInfo editor(const std::string& icon) {
    return AppInfo{"editor", "Editor", icon};
}

std::string square(const testing::TempDir& dir, const std::string& name, Qt::GlobalColor color) {
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(color);
    auto file = (dir / name).string();
    picture.save(QString::fromStdString(file));
    return file;
}

TEST(AppIcons, FromTheAppsIconFileElseThePlainAppIcon) {
    testing::TempDir dir;
    auto red = square(dir, "red.png", Qt::red);
    auto fifo = (dir / "fifo.png").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto apps = std::make_shared<fake::FakeAppResolver>();
    AppIcons icons(apps);
    QImage plain = image(icons.symbol(AppIcons::Symbol::application));
    ASSERT_FALSE(plain.isNull());
    struct Case {
        std::string name;
        std::optional<AppInfo> app;
        bool isRed;
    };
    const Case cases[] = {
        {"file.desktop", editor(red), true},
        {"missing-file.desktop", editor((dir / "gone.png").string()), false},
        {"fifo-file.desktop", editor(fifo), false},
        {"folder.desktop", editor(dir.path().string()), false},
        {"no-icon.desktop", editor(""), false},
        {"unknown-theme-name.desktop", editor("no-such-icon-anywhere"), false},
        {"not-there.desktop", std::nullopt, false},
    };
    for (const auto& c : cases)
        if (c.app)
            apps->apps[c.name] = *c.app;
    for (const auto& c : cases) {
        QIcon icon = icons.icon(c.name);
        ASSERT_FALSE(icon.isNull()) << c.name;
        QImage shown = image(icon);
        EXPECT_EQ(shown.pixelColor(8, 8) == QColor(Qt::red), c.isRed) << c.name;
        if (!c.isRed) {
            EXPECT_EQ(shown, plain) << c.name;
        }
    }
}

// Each of these files in an icon theme: only the regular file of a sane size is opened.
TEST(AppIcons, ThemedIconsComeOnlyFromRegularFilesOfASaneSize) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir / "hicolor/48x48/apps");
    std::filesystem::create_directories(dir / "hicolor/16x16/apps");
    square(dir, "hicolor/48x48/apps/red.png", Qt::red);
    square(dir, "hicolor/16x16/apps/red.png", Qt::red);
    ASSERT_EQ(::mkfifo((dir / "hicolor/48x48/apps/fifo.png").c_str(), 0600), 0);
    std::filesystem::create_directories(dir / "hicolor/48x48/apps/folder.png");
    std::filesystem::resize_file(dir.write("hicolor/48x48/apps/big.png", ""), 2ull << 30);
    QString folder = QString::fromStdString(dir.path().string());
    auto files = [&](const char* name, const QStringList& themes) {
        QStringList found = AppIcons::themedFiles(QString::fromLatin1(name), {folder}, themes);
        for (QString& file : found)
            file.remove(0, folder.size());
        return found;
    };
    EXPECT_EQ(files("red", {"hicolor"}),
              (QStringList{"/hicolor/16x16/apps/red.png", "/hicolor/48x48/apps/red.png"}));
    EXPECT_EQ(files("red", {"Missing", "hicolor"}), files("red", {"hicolor"})) << "the next theme";
    for (const char* name : {"fifo", "big", "folder", "gone", "../48x48/apps/red", ""})
        EXPECT_TRUE(files(name, {"hicolor"}).isEmpty()) << name;
}

// Opens the FIFO's other end once the deadline passes, so that a reader stuck on it gets loose and the
// test can fail rather than hang.
class FifoRescue {
public:
    explicit FifoRescue(std::filesystem::path fifo)
        : m_thread([this, fifo = std::move(fifo)] {
              std::unique_lock lock(m_mutex);
              if (m_done.wait_for(lock, std::chrono::seconds(30), [this] { return m_finished; }))
                  return;
              m_rescued = true;
              int end = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
              if (end >= 0)
                  ::close(end);
          }) {}
    ~FifoRescue() {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    FifoRescue(const FifoRescue&) = delete;
    FifoRescue& operator=(const FifoRescue&) = delete;

    bool rescued() const { return m_rescued; }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::atomic<bool> m_rescued = false;
    std::thread m_thread;
};

// The window painted the rows of an app whose themed icon was a FIFO, and never came back.
TEST(AppIcons, AFifoInTheUsersIconThemeNeitherHangsNorShows) {
    auto data = std::filesystem::path(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString());
    auto apps = data / "icons/hicolor/48x48/apps";
    std::filesystem::create_directories(apps);
    ASSERT_EQ(::mkfifo((apps / "pelmora-test-fifo.png").c_str(), 0600), 0);
    auto resolver = std::make_shared<fake::FakeAppResolver>();
    resolver->apps["fifo.desktop"] = editor("pelmora-test-fifo");
    AppIcons icons(resolver);
    QImage plain = image(icons.symbol(AppIcons::Symbol::application));
    QImage shown;
    {
        FifoRescue rescue(apps / "pelmora-test-fifo.png");
        shown = image(icons.icon("fifo.desktop"));
        EXPECT_FALSE(rescue.rescued()) << "the icon's reading waited on the FIFO";
    }
    EXPECT_EQ(shown, plain);
    std::filesystem::remove(apps / "pelmora-test-fifo.png");
}

// A theme whose index.theme was a FIFO froze the start: Qt's icon loader opens the index of each theme it
// looks in, and maps its icon-theme.cache.
TEST(AppIcons, QtIsToldOnlyOfThemesWhoseFilesItCanRead) {
    testing::TempDir data;
    const auto themes = data / "icons";
    for (const char* theme : {"Good/16x16/apps", "Stuck", "Cached", "Huge", "Plain"})
        std::filesystem::create_directories(themes / theme);
    data.write("icons/Good/index.theme",
               "[Icon Theme]\nName=Good\nInherits=Cached,Huge\nDirectories=16x16/apps\n\n"
               "[16x16/apps]\nSize=16\nType=Fixed\n");
    square(data, "icons/Good/16x16/apps/pelmora-test-red.png", Qt::red);
    ASSERT_EQ(::mkfifo((themes / "Stuck/index.theme").c_str(), 0600), 0);
    data.write("icons/Cached/index.theme", "[Icon Theme]\nName=Cached\n");
    ASSERT_EQ(::mkfifo((themes / "Cached/icon-theme.cache").c_str(), 0600), 0);
    std::filesystem::resize_file(data.write("icons/Huge/index.theme", ""), 2ull << 30);
    const QString folder = QString::fromStdString(themes.string());

    testing::TempDir shadows;
    auto search = AppIcons::saneThemeSearch({folder, QStringLiteral(":/icons")},
                                            [&] { return QString::fromStdString(shadows.path().string()); });
    EXPECT_EQ(search.leftOut, (QStringList{folder + "/Cached", folder + "/Huge", folder + "/Stuck"}));
    ASSERT_EQ(search.paths.size(), 2);
    EXPECT_TRUE(search.paths[0].startsWith(QString::fromStdString(shadows.path().string())));
    EXPECT_EQ(search.paths[1], QStringLiteral(":/icons"));
    EXPECT_EQ(QDir(search.paths[0]).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"Good", "Plain"}));
    // Where every theme is sane, the folder itself, and nothing made.
    auto sane = AppIcons::saneThemeSearch({search.paths[0]}, [] {
        ADD_FAILURE() << "a folder was made";
        return QString();
    });
    EXPECT_EQ(sane.paths, QStringList{search.paths[0]});
    EXPECT_TRUE(sane.leftOut.isEmpty());

    // Qt's loader, told of those folders, looks in the theme asked for, in its parents and in a theme it
    // cannot read, without waiting on a FIFO.
    const QStringList formerPaths = QIcon::themeSearchPaths();
    const QString formerTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({folder});
    EXPECT_EQ(AppIcons::keepThemesSafe(), search.leftOut);
    struct Lookup {
        const char* theme;
        const char* icon;
        bool red;
    };
    for (const Lookup& lookup :
         {Lookup{"Good", "pelmora-test-red", true}, Lookup{"Good", "pelmora-test-none", false},
          Lookup{"Stuck", "pelmora-test-stuck", false}}) {
        QIcon::setThemeName(QString::fromLatin1(lookup.theme));
        QImage shown;
        {
            FifoRescue stuck(themes / "Stuck/index.theme");
            FifoRescue cached(themes / "Cached/icon-theme.cache");
            shown = image(QIcon::fromTheme(QString::fromLatin1(lookup.icon)));
            EXPECT_FALSE(stuck.rescued() || cached.rescued()) << lookup.theme << " " << lookup.icon;
        }
        EXPECT_EQ(!shown.isNull() && shown.pixelColor(8, 8) == QColor(Qt::red), lookup.red) << lookup.icon;
    }
    QIcon::setThemeSearchPaths(formerPaths);
    QIcon::setThemeName(formerTheme);
}

TEST(AppIcons, OneLookUpPerPathUntilTheAppsOrTheIconThemeChange) {
    testing::TempDir dir;
    auto red = square(dir, "red.png", Qt::red);
    auto blue = square(dir, "blue.png", Qt::blue);
    auto apps = std::make_shared<fake::FakeAppResolver>();
    apps->apps["app.desktop"] = editor(red);
    AppIcons icons(apps);
    auto colour = [&](const std::string& path) { return image(icons.icon(path)).pixelColor(8, 8); };
    EXPECT_EQ(colour("app.desktop"), QColor(Qt::red));
    QImage plain = image(icons.icon("late.desktop"));
    EXPECT_EQ(apps->appAsked["app.desktop"], 1);

    // Until the apps are indexed again, what was looked up stays.
    apps->apps["app.desktop"] = editor(blue);
    apps->apps["late.desktop"] = editor(blue);
    EXPECT_EQ(colour("app.desktop"), QColor(Qt::red));
    EXPECT_EQ(image(icons.icon("late.desktop")), plain);
    EXPECT_EQ(apps->appAsked["app.desktop"], 1);
    apps->indexed = 1;
    EXPECT_EQ(colour("app.desktop"), QColor(Qt::blue));
    EXPECT_EQ(colour("late.desktop"), QColor(Qt::blue));

    // Another icon theme: every icon is looked up again.
    apps->apps["app.desktop"] = editor(red);
    QString theme = QIcon::themeName();
    QIcon::setThemeName(QStringLiteral("pelmora-test-theme"));
    EXPECT_EQ(colour("app.desktop"), QColor(Qt::red));
    QIcon::setThemeName(theme);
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
    QImage plain = image(AppIcons(nullptr).symbol(AppIcons::Symbol::application));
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
        EXPECT_FALSE(image(AppIcons(nullptr).symbol(symbol)).isNull());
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
