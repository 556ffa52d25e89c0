#include "app/ui/panel/DBusMenu.h"

#include <QAction>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>

namespace pelmora::dbusmenu {

// An entry and its properties: (ia{sv}).
struct Item {
    int id = 0;
    QVariantMap properties;
};

// An entry with its own entries, each a variant of the same form: (ia{sv}av).
struct Layout {
    int id = 0;
    QVariantMap properties;
    QVariantList children;
};

// What a tray reports of an entry, a click mostly: (isvu).
struct Event {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Item& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Item& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const Layout& layout) {
    argument.beginStructure();
    argument << layout.id << layout.properties << layout.children;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Layout& layout) {
    argument.beginStructure();
    argument >> layout.id >> layout.properties >> layout.children;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const Event& event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Event& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

} // namespace pelmora::dbusmenu

Q_DECLARE_METATYPE(pelmora::dbusmenu::Item)
Q_DECLARE_METATYPE(pelmora::dbusmenu::Layout)
Q_DECLARE_METATYPE(pelmora::dbusmenu::Event)

namespace pelmora {

namespace dbusmenu {

// The root's id; the entries are numbered from 1 in the menu's order.
constexpr int rootId = 0;

// Qt marks a mnemonic with "&", the trays with "_".
QString trayLabel(const QString& text) {
    QString label;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            label += text[++i] == u'&' ? QStringLiteral("&") : QStringLiteral("_") + text[i];
        } else if (text[i] == u'_') {
            label += QStringLiteral("__");
        } else {
            label += text[i];
        }
    }
    return label;
}

QVariantMap propertiesOf(const QAction& action) {
    if (action.isSeparator())
        return {{QStringLiteral("type"), QStringLiteral("separator")},
                {QStringLiteral("visible"), action.isVisible()}};
    QVariantMap properties{{QStringLiteral("label"), trayLabel(action.text())},
                           {QStringLiteral("enabled"), action.isEnabled()},
                           {QStringLiteral("visible"), action.isVisible()}};
    if (action.isCheckable()) {
        properties.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
        properties.insert(QStringLiteral("toggle-state"), action.isChecked() ? 1 : 0);
    }
    return properties;
}

// Only the properties asked for; all of them when none are named.
QVariantMap only(QVariantMap properties, const QStringList& names) {
    if (names.isEmpty())
        return properties;
    for (auto it = properties.begin(); it != properties.end();)
        it = names.contains(it.key()) ? std::next(it) : properties.erase(it);
    return properties;
}

} // namespace dbusmenu

class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit DBusMenuAdaptor(DBusMenu* menu) : QDBusAbstractAdaptor(menu), m_menu(menu) {
        connect(menu, &DBusMenu::changed, this, [this](uint revision) { emit LayoutUpdated(revision, 0); });
    }

    uint version() const { return 3; }
    QString textDirection() const {
        return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                     : QStringLiteral("ltr");
    }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   pelmora::dbusmenu::Layout& layout) {
        layout.id = parentId;
        layout.properties = dbusmenu::only(properties(parentId), propertyNames);
        if (parentId == dbusmenu::rootId && recursionDepth != 0) {
            const auto entries = actions();
            for (int id = 1; id <= entries.size(); ++id) {
                dbusmenu::Layout child{id, dbusmenu::only(properties(id), propertyNames), {}};
                layout.children << QVariant::fromValue(child);
            }
        }
        return m_menu->revision();
    }

    QList<pelmora::dbusmenu::Item> GetGroupProperties(const QList<int>& ids,
                                                      const QStringList& propertyNames) {
        QList<dbusmenu::Item> items;
        for (int id : ids)
            if (id == dbusmenu::rootId || action(id))
                items.push_back({id, dbusmenu::only(properties(id), propertyNames)});
        return items;
    }

    QDBusVariant GetProperty(int id, const QString& name) { return QDBusVariant(properties(id).value(name)); }

    void Event(int id, const QString& eventId, const QDBusVariant&, uint) {
        QAction* chosen = action(id);
        if (eventId != QStringLiteral("clicked") || !chosen || !chosen->isEnabled() || chosen->isSeparator())
            return;
        // After the answer to the tray, as a click on the menu itself would.
        QMetaObject::invokeMethod(chosen, &QAction::trigger, Qt::QueuedConnection);
    }

    QList<int> EventGroup(const QList<pelmora::dbusmenu::Event>& events) {
        QList<int> unknown;
        for (const auto& event : events) {
            if (action(event.id))
                Event(event.id, event.eventId, event.data, event.timestamp);
            else
                unknown.push_back(event.id);
        }
        return unknown;
    }

    // The entries are always up to date: nothing to fetch before the menu shows.
    bool AboutToShow(int) { return false; }
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
        for (int id : ids)
            if (id != dbusmenu::rootId && !action(id))
                idErrors.push_back(id);
        return {};
    }

signals:
    void LayoutUpdated(uint revision, int parent);

private:
    QList<QAction*> actions() const { return m_menu->menu() ? m_menu->menu()->actions() : QList<QAction*>(); }

    QAction* action(int id) const {
        const auto entries = actions();
        return id >= 1 && id <= entries.size() ? entries[id - 1] : nullptr;
    }

    QVariantMap properties(int id) const {
        if (id == dbusmenu::rootId)
            return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
        const QAction* entry = action(id);
        return entry ? dbusmenu::propertiesOf(*entry) : QVariantMap();
    }

    DBusMenu* m_menu;
};

DBusMenu::DBusMenu(QMenu* menu, QObject* parent) : QObject(parent), m_menu(menu) {
    static const bool registered = [] {
        qDBusRegisterMetaType<dbusmenu::Item>();
        qDBusRegisterMetaType<QList<dbusmenu::Item>>();
        qDBusRegisterMetaType<dbusmenu::Layout>();
        qDBusRegisterMetaType<dbusmenu::Event>();
        qDBusRegisterMetaType<QList<dbusmenu::Event>>();
        return true;
    }();
    (void)registered;
    new DBusMenuAdaptor(this);
    if (menu)
        menu->installEventFilter(this);
}

bool DBusMenu::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ActionAdded:
    case QEvent::ActionChanged:
    case QEvent::ActionRemoved:
        emit changed(++m_revision);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pelmora

#include "DBusMenu.moc"
