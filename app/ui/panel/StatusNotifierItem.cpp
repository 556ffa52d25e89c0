/*
 * Publishes a tray icon over the session bus as an org.kde.StatusNotifierItem. setVisible opens a
 * private named connection, exports this object's adaptor at /StatusNotifierItem and the DBusMenu
 * at /MenuBar, then asks the watcher to register the connection's unique name, again each time the
 * watcher service reappears. The adaptor answers property reads from the item and turns icon and
 * tooltip changes into the interface's New* signals; Activate and ContextMenu become the item's
 * own signals. Pixmap and ToolTip with their streaming operators give the wire forms those
 * properties need, registered with QtDBus once by the first constructor.
 */
#include "app/ui/panel/StatusNotifierItem.h"

#include "app/ui/panel/DBusMenu.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QtEndian>

namespace pelmora::sni {

// A picture of the icon at one size: (iiay), its pixels ARGB in network byte order.
struct Pixmap {
    int width = 0;
    int height = 0;
    // width * height * 4 bytes, one 32-bit pixel each.
    QByteArray argb;
};

// (sa(iiay)ss): an icon by name, pixmaps of it, a title and a longer text.
struct ToolTip {
    QString iconName;
    QList<Pixmap> pixmaps;
    QString title;
    QString text;
};

// The field order must match (iiay) exactly, since the streamed structure defines the wire
// signature.
QDBusArgument& operator<<(QDBusArgument& argument, const Pixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Pixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.argb;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const ToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

} // namespace pelmora::sni

// The metatype declarations let these structs travel in QVariant properties and be registered with
// qDBusRegisterMetaType.
Q_DECLARE_METATYPE(pelmora::sni::Pixmap)
Q_DECLARE_METATYPE(pelmora::sni::ToolTip)

namespace pelmora {

namespace sni {

// Only warnings and above are logged by default.
Q_LOGGING_CATEGORY(trayLog, "pelmora.ui", QtWarningMsg)

const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString menuPath = QStringLiteral("/MenuBar");

// One entry per size the icon reports, rendered at scale 1.0; an icon that reports no sizes gives
// an empty list. Each ARGB32 row of native 32-bit pixels is byte-swapped into the network
// (big-endian) order the protocol expects.
QList<Pixmap> pixmapsOf(const QIcon& icon) {
    QList<Pixmap> pixmaps;
    for (const QSize& size : icon.availableSizes()) {
        QImage image = icon.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        // Left uninitialised because the loop overwrites every byte.
        QByteArray argb(image.width() * image.height() * 4, Qt::Uninitialized);
        for (int y = 0; y < image.height(); ++y)
            qToBigEndian<quint32>(image.constScanLine(y), image.width(),
                                  argb.data() + static_cast<qsizetype>(y) * image.width() * 4);
        pixmaps.push_back({image.width(), image.height(), std::move(argb)});
    }
    return pixmaps;
}

} // namespace sni

class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QList<pelmora::sni::Pixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ noName)
    Q_PROPERTY(QList<pelmora::sni::Pixmap> OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ noName)
    Q_PROPERTY(QList<pelmora::sni::Pixmap> AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ noName)
    Q_PROPERTY(pelmora::sni::ToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item) : QDBusAbstractAdaptor(item), m_item(item) {
        // The pixmap list is cached on each icon change, so IconPixmap stays empty until the first
        // setIcon.
        connect(item, &StatusNotifierItem::iconChanged, this, [this] {
            m_pixmaps = sni::pixmapsOf(m_item->icon());
            emit NewIconThemePath(m_item->iconThemePath());
            emit NewIcon();
        });
        connect(item, &StatusNotifierItem::toolTipChanged, this, &StatusNotifierItemAdaptor::NewToolTip);
    }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QCoreApplication::applicationName(); }
    QString title() const { return QCoreApplication::applicationName(); }
    QString status() const { return QStringLiteral("Active"); }
    QString iconName() const { return m_item->iconName(); }
    QString iconThemePath() const { return m_item->iconThemePath(); }
    QList<sni::Pixmap> iconPixmap() const { return m_pixmaps; }
    QString noName() const { return {}; }
    QList<sni::Pixmap> noPixmaps() const { return {}; }
    // Only the title is filled in; the icon name, pixmaps and text stay empty.
    sni::ToolTip toolTip() const { return {{}, {}, m_item->toolTip(), {}}; }
    // A click opens the panel; the menu is the other button's.
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(sni::menuPath); }

public slots:
    // The coordinates the tray sends are ignored.
    void Activate(int, int) { emit m_item->activated(); }
    void ContextMenu(int, int) { emit m_item->contextMenuRequested(); }
    // A middle click and the wheel do nothing here, but trays send them.
    void SecondaryActivate(int, int) {}
    void Scroll(int, const QString&) {}

signals:
    void NewIcon();
    void NewIconThemePath(const QString& path);
    void NewToolTip();

private:
    StatusNotifierItem* m_item;
    QList<sni::Pixmap> m_pixmaps;
};

const QString StatusNotifierItem::watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString StatusNotifierItem::watcherPath = QStringLiteral("/StatusNotifierWatcher");

// A blocking NameHasOwner query on the default session bus, waiting at most answerMilliseconds; an
// error or timeout counts as no watcher.
bool StatusNotifierItem::watcherPresent() {
    auto call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << watcherService;
    QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, answerMilliseconds);
    return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() &&
           answer.arguments().constFirst().toBool();
}

// Empty when the watcher gives no usable reply, as distinct from a plain false.
std::optional<bool> StatusNotifierItem::hostRegistered() {
    return hostAnswer(QDBusConnection::sessionBus().call(hostQuestion(), QDBus::Block, answerMilliseconds));
}

QDBusMessage StatusNotifierItem::hostQuestion() {
    auto call = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                               QStringLiteral("org.freedesktop.DBus.Properties"),
                                               QStringLiteral("Get"));
    // Properties.Get takes the interface name and then the property name; the watcher's interface
    // has the same name as its service.
    call << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    return call;
}

std::optional<bool> StatusNotifierItem::hostAnswer(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // The reply's first argument is a variant that wraps the bool.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

StatusNotifierItem::StatusNotifierItem(QMenu* menu, QObject* parent)
    : QObject(parent), m_menu(new DBusMenu(menu, this)) {
    // The function-local static runs the registrations once per process, however many items are
    // made.
    static const bool registered = [] {
        qDBusRegisterMetaType<sni::Pixmap>();
        qDBusRegisterMetaType<QList<sni::Pixmap>>();
        qDBusRegisterMetaType<sni::ToolTip>();
        return true;
    }();
    (void)registered;
    // The adaptor is parented to this item and is destroyed with it.
    new StatusNotifierItemAdaptor(this);
}

StatusNotifierItem::~StatusNotifierItem() {
    // Leaving the bus on destruction unregisters the objects and drops the named connection.
    setVisible(false);
}

void StatusNotifierItem::setVisible(bool visible) {
    if (visible == isVisible())
        return;
    // Hiding tears down in order: the watcher first, then the stored connection, then the named
    // connection itself.
    if (!visible) {
        delete m_watcher;
        m_watcher = nullptr;
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_connectionName);
        return;
    }
    static int connections = 0;
    // Each showing gets a new name, such as pelmora-tray-1 and then pelmora-tray-2, so a new
    // connection is opened rather than one still held under the old name.
    m_connectionName = QStringLiteral("pelmora-tray-%1").arg(++connections);
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    // Any failure logs, drops the connection and returns with m_bus unset, so the item stays
    // hidden.
    if (!bus.isConnected() || !bus.registerObject(sni::itemPath, this, QDBusConnection::ExportAdaptors) ||
        !bus.registerObject(sni::menuPath, m_menu, QDBusConnection::ExportAdaptors)) {
        qCWarning(sni::trayLog).noquote()
            << "The tray icon could not be offered on the session bus:" << bus.lastError().message();
        QDBusConnection::disconnectFromBus(m_connectionName);
        return;
    }
    m_bus = bus;
    // A tray that starts again forgets its items: they register anew.
    m_watcher = new QDBusServiceWatcher(watcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this,
            &StatusNotifierItem::registerWithWatcher);
    registerWithWatcher();
}

// Always emits, even when the values are unchanged, so the tray refetches the icon.
void StatusNotifierItem::setIcon(const QString& name, const QString& themeFolder, const QIcon& pixmaps) {
    m_iconName = name;
    m_themeFolder = themeFolder;
    m_pixmaps = pixmaps;
    emit iconChanged();
}

void StatusNotifierItem::setToolTip(const QString& title) {
    // An unchanged title emits nothing.
    if (title == m_toolTip)
        return;
    m_toolTip = title;
    emit toolTipChanged();
}

void StatusNotifierItem::registerWithWatcher() {
    // Does nothing while hidden, when m_bus is unset.
    if (!m_bus)
        return;
    auto call = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherService,
                                               QStringLiteral("RegisterStatusNotifierItem"));
    // Registers by this connection's unique name, which the watcher resolves to the object at
    // /StatusNotifierItem.
    call << m_bus->baseService();
    // Asynchronous so the caller never waits on the tray; a refusal is only logged, and the
    // watcher deletes itself afterwards.
    auto* pending = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* answer) {
        if (answer->isError())
            qCWarning(sni::trayLog).noquote()
                << "The tray did not take Pelmora's icon:" << answer->error().message();
        answer->deleteLater();
    });
}

} // namespace pelmora

#include "StatusNotifierItem.moc"
