#include "app/ui/common/AppIcons.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

// Resources of a static library are linked in only when something names them.
static void loadUiResources() {
    static const bool loaded = [] {
        Q_INIT_RESOURCE(pelmora_ui);
        return true;
    }();
    (void)loaded;
}

namespace pelmora {

namespace {

// Far above any icon; an SVG of a few hundred kilobytes is already large.
constexpr off_t iconFileLimit = 4 << 20;
constexpr std::array<const char*, 3> extensions{".png", ".svg", ".xpm"};

// The largest themes' index runs to some tens of kilobytes.
constexpr off_t themeIndexLimit = 1 << 20;

// A regular file (a FIFO or a device would block its reader) of a sane size.
bool readable(const QString& path, off_t limit = iconFileLimit) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_size <= limit;
}

// Whether each file Qt's loader opens in the theme's folder is absent or readable. The cache is mapped,
// never read whole: any size will do.
bool saneTheme(const QString& folder) {
    auto absentOrReadable = [&folder](const char* name, off_t limit) {
        const QString path = folder + u'/' + QLatin1String(name);
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) != 0 || readable(path, limit);
    };
    return absentOrReadable("index.theme", themeIndexLimit) &&
           absentOrReadable("icon-theme.cache", std::numeric_limits<off_t>::max());
}

QIcon fromFiles(const QStringList& files) {
    QIcon icon;
    for (const QString& file : files)
        icon.addFile(file);
    return icon;
}

// That folder in each of the XDG data folders.
QStringList inDataFolders(const QString& name) {
    QStringList folders;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << data + u'/' + name;
    return folders;
}

// The themes to look in, most wanted first.
QStringList themes() {
    QStringList names;
    for (const QString& name : {QIcon::themeName(), QIcon::fallbackThemeName(), QStringLiteral("hicolor")})
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    return names;
}

QString resourcePath(const char* file) {
    loadUiResources();
    return QStringLiteral(":/pelmora/icons/") + QLatin1String(file);
}

QIcon resource(const char* file) {
    return QIcon(resourcePath(file));
}

// The shape, all of it in that colour; its opacity stays.
QPixmap tinted(QPixmap shape, const QColor& color) {
    if (shape.isNull())
        return shape;
    QPainter painter(&shape);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(shape.rect(), color);
    return shape;
}

// Draws another icon's shape in a colour of the application's palette, read whenever it is drawn, so
// that the next paint after a change of palette shows the new one.
class TintedEngine final : public QIconEngine {
public:
    explicit TintedEngine(QIcon shape) : m_shape(std::move(shape)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return tinted(m_shape.pixmap(size, scale, QIcon::Normal, state), colorFor(mode));
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State state) override {
        return m_shape.actualSize(size, QIcon::Normal, state);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State state) override {
        return m_shape.availableSizes(QIcon::Normal, state);
    }
    bool isNull() override { return m_shape.isNull(); }
    QIconEngine* clone() const override { return new TintedEngine(m_shape); }
    QString key() const override { return QStringLiteral("PelmoraTinted"); }

private:
    static QColor colorFor(QIcon::Mode mode) {
        QPalette palette = QGuiApplication::palette();
        switch (mode) {
        case QIcon::Selected:
            return palette.color(QPalette::HighlightedText);
        case QIcon::Disabled:
            return palette.color(QPalette::Disabled, QPalette::WindowText);
        case QIcon::Normal:
        case QIcon::Active:
            break;
        }
        return palette.color(QPalette::WindowText);
    }

    QIcon m_shape;
};

// The tray's colours, the same on every panel, since the panel's own are unknown here: a light glyph in
// a dark outline. On a dark panel the glyph stands out, on a light one the outline, each by far more than
// 3 to 1, and the glyph from its outline as much.
const QColor trayGlyph(0xff, 0xff, 0xff);
const QColor trayWarning(0xff, 0xb0, 0x20);
const QColor trayOutline(0x00, 0x00, 0x00);

// The shape in that colour on an outline of its own, one pixel wide at 22 pixels. Holes of the shape up
// to two outlines wide show the outline's colour.
QPixmap outlined(const QPixmap& shape, const QColor& glyph) {
    QImage mask = shape.toImage().convertToFormat(QImage::Format_ARGB32);
    const int radius = std::max(1, qRound(mask.width() / 22.0));
    QImage drawn(mask.size(), QImage::Format_ARGB32);
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            int alpha = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx)
                    if (dx * dx + dy * dy <= radius * radius + radius && mask.valid(x + dx, y + dy))
                        alpha = std::max(alpha, qAlpha(mask.pixel(x + dx, y + dy)));
            drawn.setPixel(x, y, qRgba(trayOutline.red(), trayOutline.green(), trayOutline.blue(), alpha));
        }
    QPainter painter(&drawn);
    painter.drawPixmap(0, 0, tinted(shape, glyph));
    painter.end();
    return QPixmap::fromImage(drawn);
}

QIcon lookUp(AppIcons::Symbol symbol) {
    switch (symbol) {
    case AppIcons::Symbol::application:
        return AppIcons::fromTheme(QStringLiteral("application-x-executable"), resource("application.svg"));
    case AppIcons::Symbol::terminal:
        return AppIcons::fromTheme(QStringLiteral("utilities-terminal"), resource("terminal.svg"));
    case AppIcons::Symbol::settings:
        return AppIcons::symbolic("preferences-system", resourcePath("settings.svg"));
    case AppIcons::Symbol::quit:
        return AppIcons::symbolic("system-shutdown", resourcePath("quit.svg"));
    }
    return {};
}

} // namespace

AppIcons::AppIcons(std::shared_ptr<AppResolver> apps) : m_apps(std::move(apps)) {}

QIcon AppIcons::fromTheme(const QString& name, const QIcon& otherwise) {
    auto folders =
        QStringList{QDir::homePath() + QStringLiteral("/.icons")} + inDataFolders(QStringLiteral("icons"));
    auto files = themedFiles(name, folders, themes());
    if (files.isEmpty())
        files = themedFiles(name, inDataFolders(QStringLiteral("pixmaps")), {});
    return files.isEmpty() ? otherwise : fromFiles(files);
}

void AppIcons::forgetIfStale() {
    auto generation = m_apps ? m_apps->generation() : 0;
    QString theme = QIcon::themeName() + u'\n' + QIcon::fallbackThemeName();
    if (generation == m_generation && theme == m_theme)
        return;
    m_icons.clear();
    m_symbols.clear();
    m_generation = generation;
    m_theme = theme;
}

QIcon AppIcons::fromApp(const std::string& bundlePath) {
    auto app = m_apps ? m_apps->app(bundlePath) : std::nullopt;
    if (!app || app->icon.empty())
        return symbol(Symbol::application);
    QString icon = QString::fromStdString(app->icon);
    // An entry may name a FIFO or a device, whose reading would never end.
    if (QDir::isAbsolutePath(icon))
        return readable(icon) ? QIcon(icon) : symbol(Symbol::application);
    // Old entries name the file of a themed icon with its extension.
    for (const char* extension : extensions)
        if (icon.endsWith(QLatin1String(extension)))
            icon.chop(4);
    return fromTheme(icon, symbol(Symbol::application));
}

QIcon AppIcons::icon(const std::string& bundlePath) {
    forgetIfStale();
    if (auto known = m_icons.find(bundlePath); known != m_icons.end())
        return known->second;
    return m_icons.emplace(bundlePath, fromApp(bundlePath)).first->second;
}

QIcon AppIcons::symbol(Symbol symbol) {
    forgetIfStale();
    // Looked up once: a lookup reads the theme's folders.
    if (auto found = m_symbols.find(symbol); found != m_symbols.end())
        return found->second;
    return m_symbols.emplace(symbol, lookUp(symbol)).first->second;
}

QIcon AppIcons::symbolic(std::string_view name, const QString& drawing) {
    // Looked up once for each theme: a lookup reads the theme's folders.
    static std::unordered_map<std::string, QIcon> shapes;
    std::string key = std::string(name) + '\n' + (QIcon::themeName() + u'\n' + drawing).toStdString();
    auto found = shapes.find(key);
    if (found == shapes.end()) {
        QString symbolicName = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        if (!symbolicName.endsWith(QLatin1String("-symbolic")))
            symbolicName += QLatin1String("-symbolic");
        found = shapes.emplace(key, fromTheme(symbolicName, QIcon(drawing))).first;
    }
    return tinted(found->second);
}

QIcon AppIcons::tinted(const QIcon& shape) {
    return QIcon(new TintedEngine(shape));
}

QIcon AppIcons::themed(std::string_view name) {
    // Every name the views ask for, with the drawing of ours that stands in for it.
    static constexpr std::pair<std::string_view, const char*> drawings[] = {
        {"folder", "folder.svg"},
        {"view-list-details", "list.svg"},
        {"view-filter", "filter.svg"},
        {"document-open-recent", "history.svg"},
        {"office-chart-bar", "chart.svg"},
        {"emblem-ok-symbolic", "done.svg"},
        {"preferences-other", "rules.svg"},
        {"vcs-merge", "merged.svg"},
        {"view-right-pane", "pane.svg"},
        {"user-trash", "trash.svg"},
        {"list-add", "add.svg"},
        {"document-send", "share.svg"},
        {"view-visible", "show.svg"},
        {"dialog-warning", "warning.svg"},
        {"edit-select", "select.svg"},
    };
    for (const auto& [known, file] : drawings)
        if (known == name)
            return symbolic(name, resourcePath(file));
    return resource("application.svg");
}

QString AppIcons::trayName(bool memoryTight) {
    return memoryTight ? QStringLiteral("org.pelmora.Pelmora-tight-symbolic")
                       : QStringLiteral("org.pelmora.Pelmora-symbolic");
}

QString AppIcons::trayFile(const QString& themeFolder, bool memoryTight) {
    return themeFolder + QStringLiteral("/hicolor/symbolic/apps/") + trayName(memoryTight) +
           QStringLiteral(".svg");
}

QIcon AppIcons::tray(bool memoryTight) {
    QIcon shape = resource(memoryTight ? "tray-tight.svg" : "tray-normal.svg");
    QColor glyph = memoryTight ? trayWarning : trayGlyph;
    // Drawn ahead at the sizes trays ask for: the tray takes pixmaps, not a drawing.
    QIcon icon;
    for (int side : {16, 22, 24, 32, 44, 48, 64})
        icon.addPixmap(outlined(shape.pixmap(QSize(side, side), 1.0), glyph));
    return icon;
}

QStringList AppIcons::themedFiles(const QString& name, const QStringList& folders,
                                  const QStringList& themes) {
    auto inFolder = [&name](const QString& folder) {
        QStringList files;
        for (const char* extension : extensions)
            if (QString file = folder + u'/' + name + QLatin1String(extension); readable(file))
                files << file;
        return files;
    };
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    if (themes.isEmpty()) {
        QStringList files;
        for (const QString& folder : folders)
            files << inFolder(folder);
        return files;
    }
    const auto subfolders = QDir::Dirs | QDir::NoDotAndDotDot;
    for (const QString& theme : themes) {
        QStringList files;
        for (const QString& folder : folders) {
            QDir themeFolder(folder + u'/' + theme);
            for (const QString& first : themeFolder.entryList(subfolders, QDir::Name)) {
                QDir level(themeFolder.filePath(first));
                for (const QString& second : level.entryList(subfolders, QDir::Name))
                    files << inFolder(level.filePath(second));
            }
        }
        if (!files.isEmpty())
            return files;
    }
    return {};
}

AppIcons::ThemeSearch AppIcons::saneThemeSearch(const QStringList& paths,
                                                const std::function<QString()>& shadowRoot) {
    ThemeSearch search;
    int shadows = 0;
    for (const QString& path : paths) {
        // Qt's resources hold only what was built in.
        if (path.startsWith(u':')) {
            search.paths << path;
            continue;
        }
        const QDir folder(path);
        const QStringList themes = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        QStringList sane;
        for (const QString& theme : themes) {
            if (saneTheme(folder.filePath(theme)))
                sane << theme;
            else
                search.leftOut << folder.filePath(theme);
        }
        if (sane.size() == themes.size()) {
            search.paths << path;
            continue;
        }
        // A theme spread over several search paths is merged by Qt in their order: each gets its own.
        // Without a folder of its own, the whole folder of themes is left out.
        const QString root = shadowRoot();
        const QString shadow = root + u'/' + QString::number(shadows++);
        if (root.isEmpty() || !QDir().mkpath(shadow))
            continue;
        for (const QString& theme : sane)
            QFile::link(folder.filePath(theme), shadow + u'/' + theme);
        search.paths << shadow;
    }
    return search;
}

QStringList AppIcons::keepThemesSafe() {
    // Its links are needed as long as Qt looks up icons, and go with the program.
    static std::optional<QTemporaryDir> shadows;
    auto search = saneThemeSearch(QIcon::themeSearchPaths(), [] {
        if (!shadows)
            shadows.emplace();
        return shadows->isValid() ? shadows->path() : QString();
    });
    if (!search.leftOut.isEmpty())
        QIcon::setThemeSearchPaths(search.paths);
    return search.leftOut;
}

} // namespace pelmora
