#include "app/ui/common/Accessibility.h"

#include "app/ui/charts/CapacityGauge.h"
#include "app/ui/charts/ChartView.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QChildEvent>
#include <QFocusFrame>
#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <cstring>
#include <optional>

namespace pelmora::Accessibility {

namespace {

// What the views mark on a widget, read whenever assistive technology asks.
constexpr const char* roleProperty = "pelmoraAccessibleRole";
constexpr const char* hiddenProperty = "pelmoraAccessibleHidden";
constexpr const char* combinedProperty = "pelmoraAccessibleCombined";
constexpr const char* windowProperty = "pelmoraAccessibleWindow";
// The tooltip last read as a widget's description, and that description.
constexpr const char* toolTipProperty = "pelmoraToolTipRead";
constexpr const char* describedProperty = "pelmoraToolTipDescription";

std::optional<QAccessible::Role> markedRole(const QWidget* widget) {
    QVariant role = widget->property(roleProperty);
    if (!role.isValid())
        return std::nullopt;
    return static_cast<QAccessible::Role>(role.toInt());
}

// The children read of a widget: those Qt reads (widgets that are no window, menu or focus frame) less
// the decorations; none for a widget read as one element.
QWidgetList readChildren(const QWidget* widget) {
    QWidgetList out;
    if (widget->property(combinedProperty).toBool())
        return out;
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || qobject_cast<QFocusFrame*>(child) || qobject_cast<QMenu*>(child) ||
            child->property(hiddenProperty).toBool())
            continue;
        const QString name = child->objectName();
        if (name == QLatin1String("qt_rubberband") || name == QLatin1String("qt_spinbox_lineedit"))
            continue;
        out.append(child);
    }
    return out;
}

// A widget as Qt reads a plain one, with the role, the parts and the value the views give it.
class ElementAccessible : public QAccessibleWidget {
public:
    ElementAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessible::Role role() const override {
        if (auto marked = markedRole(widget()))
            return *marked;
        if (auto* frame = qobject_cast<QFrame*>(widget());
            frame && (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine))
            return QAccessible::Separator;
        QAccessible::Role role = QAccessibleWidget::role();
        // Qt reads a top-level widget of no particular kind as a mere part of one.
        if (role == QAccessible::Client && widget()->isWindow())
            return QAccessible::Window;
        return role;
    }

    QString text(QAccessible::Text t) const override {
        // A chart or a gauge: what it shows now, which the view gives as its description.
        QAccessible::Role shown = role();
        if (t == QAccessible::Value && (shown == QAccessible::Chart || shown == QAccessible::ProgressBar))
            return widget()->accessibleDescription();
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return static_cast<int>(readChildren(widget()).size()); }

    QAccessibleInterface* child(int index) const override {
        QWidgetList children = readChildren(widget());
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        return static_cast<int>(readChildren(widget()).indexOf(qobject_cast<QWidget*>(child->object())));
    }
};

// The memory gauge: a level within a range, and the sentence that says it.
class GaugeAccessible : public ElementAccessible, public QAccessibleValueInterface {
public:
    explicit GaugeAccessible(charts::CapacityGauge* gauge)
        : ElementAccessible(gauge, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return ElementAccessible::interface_cast(type);
    }

    QVariant currentValue() const override { return gauge()->value(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return gauge()->range().high; }
    QVariant minimumValue() const override { return gauge()->range().low; }
    QVariant minimumStepSize() const override { return 0.0; }

private:
    charts::CapacityGauge* gauge() const { return static_cast<charts::CapacityGauge*>(widget()); }
};

// One button of a segmented control: one choice among those of its row.
class SegmentAccessible : public QAccessibleWidget {
public:
    explicit SegmentAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && button()->accessibleName().isEmpty()) {
            // The title without the marks of its shortcut ("&&" stands for "&").
            QString title = button()->text();
            title.replace(QLatin1String("&&"), QStringLiteral("\x1f")).remove(u'&');
            return title.replace(u'\x1f', u'&');
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (button()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& action) override {
        if (action == pressAction() && button()->isEnabled())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A row of a list: a heading of its group, or an entry to choose.
class GroupedRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    GroupedRowAccessible(QAbstractItemView* view, const QModelIndex& index) : m_view(view), m_index(index) {}

    bool isValid() const override { return m_view && m_index.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name: {
            QString name = m_index.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : name;
        }
        case QAccessible::Description:
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }

    QRect rect() const override {
        QRect at = m_view->visualRect(m_index);
        if (at.isEmpty())
            return {};
        return QRect(m_view->viewport()->mapToGlobal(at.topLeft()), at.size());
    }

    QAccessible::Role role() const override { return entry() ? QAccessible::ListItem : QAccessible::Heading; }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!m_view->isVisible())
            state.invisible = true;
        else if (!m_view->viewport()->rect().intersects(m_view->visualRect(m_index)))
            state.offscreen = true;
        if (entry()) {
            state.selectable = true;
            state.focusable = true;
            state.selected = m_view->selectionModel()->isSelected(m_index);
            state.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return entry() ? QStringList{pressAction()} : QStringList{}; }
    void doAction(const QString& action) override {
        if (action == pressAction() && entry())
            m_view->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    bool entry() const { return m_index.flags().testFlag(Qt::ItemIsSelectable); }

    QPointer<QAbstractItemView> m_view;
    QPersistentModelIndex m_index;
};

// A one-column tree read as a flat list whose unselectable rows head the groups of rows under them, or a
// list view read as a plain widget is: named by the label whose buddy it is, and labelled by it, which
// Qt's own reading of a list view leaves out. Its children are counted as Qt counts those of the view (a
// tree's header row first), so that the view's own notices of a row that took the focus or the
// selection name the right one.
class GroupedListAccessible : public ElementAccessible {
public:
    explicit GroupedListAccessible(QAbstractItemView* view) : ElementAccessible(view, QAccessible::List) {}

    ~GroupedListAccessible() override {
        for (QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return static_cast<int>(rows().size()) + headed(); }

    QAccessibleInterface* child(int index) const override {
        if (index == 0 && headed())
            return QAccessible::queryAccessibleInterface(tree()->header());
        QList<QModelIndex> shown = rows();
        if (index < headed() || index >= shown.size() + headed())
            return nullptr;
        QPersistentModelIndex row(shown.at(index - headed()));
        auto known = m_rows.constFind(row);
        if (known != m_rows.constEnd())
            return QAccessible::accessibleInterface(*known);
        auto* made = new GroupedRowAccessible(view(), row);
        m_rows.insert(row, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        if (headed() && child->object() == tree()->header())
            return 0;
        for (auto at = m_rows.constBegin(); at != m_rows.constEnd(); ++at) {
            if (QAccessible::accessibleInterface(at.value()) != child)
                continue;
            auto row = rows().indexOf(QModelIndex(at.key()));
            return row < 0 ? -1 : static_cast<int>(row) + headed();
        }
        return -1;
    }

    QAccessibleInterface* focusChild() const override {
        QModelIndex current = view()->currentIndex();
        int at = static_cast<int>(rows().indexOf(current));
        return view()->hasFocus() && at >= 0 ? child(at + headed()) : nullptr;
    }

private:
    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }
    QTreeView* tree() const { return qobject_cast<QTreeView*>(widget()); }
    // A tree's first child is its header.
    int headed() const { return tree() ? 1 : 0; }

    // Every row in the order shown, the headers with their groups' rows under them.
    QList<QModelIndex> rows() const {
        QList<QModelIndex> out;
        QAbstractItemModel* model = view()->model();
        if (!model)
            return out;
        if (QTreeView* tree = this->tree()) {
            for (QModelIndex at = model->index(0, 0, tree->rootIndex()); at.isValid();
                 at = tree->indexBelow(at))
                out.append(at);
            return out;
        }
        auto* list = static_cast<QListView*>(view());
        for (int row = 0; row < model->rowCount(list->rootIndex()); ++row)
            if (!list->isRowHidden(row))
                out.append(model->index(row, 0, list->rootIndex()));
        return out;
    }

    mutable QHash<QPersistentModelIndex, QAccessible::Id> m_rows;
};

// The application with the pop-ups marked as windows among its windows while they are shown.
class ApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override {
        return QAccessibleApplication::childCount() + static_cast<int>(popups().size());
    }

    QAccessibleInterface* child(int index) const override {
        int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        QWidgetList shown = popups();
        index -= windows;
        return index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        int at = QAccessibleApplication::indexOfChild(child);
        if (at >= 0 || !child)
            return at;
        at = static_cast<int>(popups().indexOf(qobject_cast<QWidget*>(child->object())));
        return at < 0 ? -1 : QAccessibleApplication::childCount() + at;
    }

private:
    static QWidgetList popups() {
        QWidgetList out;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->windowType() == Qt::Popup && widget->isVisible() &&
                widget->property(windowProperty).toBool())
                out.append(widget);
        return out;
    }
};

// Gives the buttons Qt makes for a tool bar's actions, which it keeps out of the keyboard's way, a place
// in the Tab order like any other button's.
class ToolBarKeys : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildPolished) {
            auto* button = qobject_cast<QToolButton*>(static_cast<QChildEvent*>(event)->child());
            if (button && button->objectName() != QLatin1String("qt_toolbar_ext_button") &&
                button->focusPolicy() == Qt::NoFocus)
                button->setFocusPolicy(Qt::TabFocus);
        }
        return QObject::eventFilter(watched, event);
    }
};

// Qt reads a widget's tooltip as its description where the widget has none, markup and all: each tooltip
// is given to the widget as its description in plain words instead, unless the view gave it one.
class ToolTipDescriptions : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTipChange && watched->isWidgetType())
            describe(static_cast<QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }

private:
    static void describe(QWidget* widget) {
        QString tip = widget->toolTip();
        // Tooltips are set again with every sample, mostly to what they were.
        if (QVariant read = widget->property(toolTipProperty); read.isValid() && read.toString() == tip)
            return;
        QString given = widget->property(describedProperty).toString();
        QString current = widget->accessibleDescription();
        if (!current.isEmpty() && current != given)
            return;
        QString plain = Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
        widget->setProperty(toolTipProperty, tip);
        widget->setProperty(describedProperty, plain);
        if (plain != current)
            widget->setAccessibleDescription(plain);
    }
};

// The first of Qt's own classes the object is made of.
QLatin1StringView qtClass(const QObject* object) {
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        const char* name = meta->className();
        if (name[0] == 'Q' && !std::strchr(name, ':'))
            return QLatin1StringView(name);
    }
    return {};
}

QAccessibleInterface* interfaceFor(const QString& key, QObject* object) {
    if (object == QCoreApplication::instance())
        return new ApplicationAccessible;
    auto* widget = qobject_cast<QWidget*>(object);
    // Decided once, at the class the object is.
    if (!widget || key != QLatin1StringView(object->metaObject()->className()))
        return nullptr;
    if (auto* gauge = qobject_cast<charts::CapacityGauge*>(widget))
        return new GaugeAccessible(gauge);
    if (qobject_cast<charts::ChartView*>(widget))
        return new ElementAccessible(widget, QAccessible::Chart);
    QLatin1StringView base = qtClass(widget);
    std::optional<QAccessible::Role> marked = markedRole(widget);
    if (base == QLatin1StringView("QWidget"))
        return new ElementAccessible(widget, QAccessible::Client);
    if (base == QLatin1StringView("QFrame"))
        return new ElementAccessible(widget, QAccessible::Border);
    if (marked == QAccessible::RadioButton && qobject_cast<QAbstractButton*>(widget))
        return new SegmentAccessible(static_cast<QAbstractButton*>(widget));
    if (marked == QAccessible::List && (qobject_cast<QTreeView*>(widget) || qobject_cast<QListView*>(widget)))
        return new GroupedListAccessible(static_cast<QAbstractItemView*>(widget));
    return nullptr;
}

} // namespace

void install() {
    // Qt's own factory comes with the application object; the one installed last is asked first.
    QAccessible::installFactory(&interfaceFor);
    qApp->installEventFilter(new ToolTipDescriptions(qApp));
}

void hide(QWidget* decoration) {
    decoration->setProperty(hiddenProperty, true);
}

void combine(QWidget* widget, QAccessible::Role role) {
    widget->setProperty(combinedProperty, true);
    setRole(widget, role);
}

void setRole(QWidget* widget, QAccessible::Role role) {
    widget->setProperty(roleProperty, static_cast<int>(role));
    // Qt makes a widget's interface as soon as the widget announces a change, even half built, and keeps
    // it: the one made before the mark goes, so that the next is made for the role.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void listAsWindow(QWidget* popup) {
    popup->setProperty(windowProperty, true);
}

void setUpToolBar(QToolBar* toolbar, const QString& name) {
    toolbar->setWindowTitle(name);
    if (auto* more = toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QStringLiteral("More"));
    toolbar->installEventFilter(new ToolBarKeys(toolbar));
}

} // namespace pelmora::Accessibility
