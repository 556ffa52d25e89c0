#include "app/ui/shell/Sidebar.h"

#include "app/model/Navigation.h"
#include "app/model/processes/ProcessLines.h"
#include "app/model/rules/RuleBook.h"
#include "app/model/suggestions/Suggestions.h"
#include "app/ui/common/Accessibility.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/common/Tone.h"
#include "app/ui/shell/SidebarRows.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace pelmora {

namespace {

constexpr int sectionRole = Qt::UserRole;
constexpr int badgeRole = Qt::UserRole + 1;

} // namespace

// Draws the row as usual, then its count in a rounded badge at the right end. Compact, a row shows its
// icon and count without its title, and a group's header only its room.
class BadgeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool compact = false;

    void paint(QPainter* painter, const QStyleOptionViewItem& given,
               const QModelIndex& index) const override {
        // The rows and their highlight keep off the sidebar's edges.
        QStyleOptionViewItem option = given;
        option.rect.adjust(inset, 0, -inset, 0);
        int count = index.data(badgeRole).toInt();
        QStyleOptionViewItem opt = option;
        QFontMetrics metrics(opt.font);
        QString text = QString::number(count);
        int width = badgeWidth(metrics, text);
        if (count > 0) {
            // The highlight spans the whole row, the badge included; only the title makes room.
            QStyleOptionViewItem row = option;
            initStyleOption(&row, index);
            const QWidget* widget = option.widget;
            QStyle* style = widget ? widget->style() : QApplication::style();
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &row, painter, widget);
            opt.rect.setRight(opt.rect.right() - width - 6);
        }
        QStyledItemDelegate::paint(painter, opt, index);
        if (count <= 0)
            return;
        QRect badge(option.rect.right() - width - 4, option.rect.center().y() - metrics.height() / 2 - 1,
                    width, metrics.height() + 2);
        bool selected = option.state & QStyle::State_Selected;
        // On the highlight the badge turns over: the highlighted text's colour filled, the count in the
        // highlight's.
        QColor fill = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Mid);
        fill.setAlphaF(selected ? 0.9f : 0.45f);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(badge, badge.height() / 2.0, badge.height() / 2.0);
        painter->fillPath(path, fill);
        painter->setPen(option.palette.color(selected ? QPalette::Highlight : QPalette::Text));
        painter->drawText(badge, Qt::AlignCenter, text);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // A group's header has room above it, apart from the rows of the group before.
        if (!index.data(sectionRole).isValid())
            size.setHeight(size.height() + headerRoom);
        // A section's title stays whole beside a two-digit count.
        else
            size.setWidth(size.width() + badgeWidth(option.fontMetrics, QStringLiteral("99")) + 6);
        return size + QSize(2 * inset, rowRoom);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (compact)
            option->text.clear();
        // A group's heading is quieter than its rows, yet read as text, in the palette of the moment.
        if (!index.data(sectionRole).isValid())
            option->palette.setColor(QPalette::Text, toneColor(Tone::secondary, option->palette));
    }

private:
    static int badgeWidth(const QFontMetrics& metrics, const QString& text) {
        return std::max(metrics.horizontalAdvance(text) + 12, metrics.height() + 4);
    }

    static constexpr int inset = 6;
    static constexpr int headerRoom = 10;
    static constexpr int rowRoom = 4;
};

namespace {

// The theme's symbolic icon or our own drawing, in the text's colour, and in the highlighted text's on the
// selected row, so that it does not vanish into the highlight.
QIcon sectionIcon(AppSection section) {
    return AppIcons::symbolic(SidebarRows::iconName(section),
                              QString::fromUtf8(SidebarRows::fallbackIcon(section)));
}

} // namespace

Sidebar::Sidebar(Navigation& navigation, Suggestions& suggestions, RuleBook& ruleBook, ProcessLines& lines,
                 QWidget* parent)
    : QTreeWidget(parent), m_navigation(navigation), m_suggestions(suggestions), m_ruleBook(ruleBook),
      m_lines(lines) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(false);
    setFrameShape(QFrame::NoFrame);
    m_delegate = new BadgeDelegate(this);
    setItemDelegate(m_delegate);
    setIconSize(QSize(16, 16));
    // On the window's own background, as a sidebar is.
    viewport()->setBackgroundRole(QPalette::Window);
    // Read as a list of sections under the groups' headings.
    setAccessibleName(QStringLiteral("Sections"));
    setHeaderLabel(QStringLiteral("Sections"));
    Accessibility::setRole(this, QAccessible::List);

    for (const AppSectionGroup& group : appSectionGroups()) {
        auto* header = new QTreeWidgetItem(this, {QString::fromUtf8(group.title)});
        header->setFlags(Qt::ItemIsEnabled);
        QFont font = header->font(0);
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 0.85);
        header->setFont(0, font);
        header->setTextAlignment(0, Qt::AlignLeft | Qt::AlignBottom);
        for (AppSection section : group.sections) {
            auto* item = new QTreeWidgetItem(header, {QString::fromUtf8(SidebarRows::title(section))});
            item->setIcon(0, sectionIcon(section));
            item->setData(0, sectionRole, static_cast<int>(section));
            item->setData(0, badgeRole, 0);
            m_rows[section] = item;
        }
    }
    expandAll();
    // Its width is the splitter's to choose, down to the least that holds its rows: the one column takes
    // the width it is given, and it never scrolls sideways.
    header()->setStretchLastSection(true);
    header()->setMinimumSectionSize(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    updateBadges();
    selectSection();
    connect(&m_ruleBook, &RuleBook::rulesChanged, this, &Sidebar::updateBadges);
    // What is visible depends on the hidden ones and on the latest sample's date.
    connect(&m_suggestions, &Suggestions::changed, this, &Sidebar::updateBadges);
    connect(&m_suggestions, &Suggestions::hiddenChanged, this, &Sidebar::updateBadges);
    connect(&m_lines, &ProcessLines::snapshotChanged, this, &Sidebar::updateBadges);
    connect(&m_navigation, &Navigation::sectionChanged, this, &Sidebar::selectSection);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &Sidebar::rowChosen);
}

int Sidebar::leastWidth(bool compact) const {
    bool was = m_delegate->compact;
    m_delegate->compact = compact;
    int width = sizeHintForColumn(0) + 2 * frameWidth();
    m_delegate->compact = was;
    return width;
}

void Sidebar::setCompact(bool compact) {
    if (compact == m_delegate->compact)
        return;
    m_delegate->compact = compact;
    // Without titles on screen a row names its section when pointed at.
    for (auto& [section, item] : m_rows)
        item->setToolTip(0, compact ? item->text(0) : QString());
    scheduleDelayedItemsLayout();
    viewport()->update();
}

bool Sidebar::compact() const {
    return m_delegate->compact;
}

void Sidebar::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    // The hidden header does not stretch its section to a narrower view.
    header()->resizeSection(0, viewport()->width());
}

int Sidebar::badge(AppSection section) const {
    return m_rows.at(section)->data(0, badgeRole).toInt();
}

void Sidebar::updateBadges() {
    // Only Suggestions and Rules count anything; a row whose count stays the same is not touched.
    std::size_t visible = m_suggestions.visible().size();
    for (auto& [section, item] : m_rows) {
        auto count = static_cast<int>(SidebarRows::badge(section, visible, m_ruleBook.rules()));
        if (item->data(0, badgeRole).toInt() == count)
            continue;
        item->setData(0, badgeRole, count);
        // The badge is drawn beside the title; it is read after it.
        item->setData(0, Qt::AccessibleTextRole,
                      count > 0 ? item->text(0) + QStringLiteral(", ") + QString::number(count) : QVariant());
    }
}

void Sidebar::selectSection() {
    QTreeWidgetItem* item = m_rows.at(m_navigation.section());
    if (currentItem() != item || !item->isSelected())
        setCurrentItem(item);
}

QModelIndex Sidebar::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    QModelIndex next = QTreeWidget::moveCursor(action, modifiers);
    auto selectable = [](const QModelIndex& index) { return index.flags().testFlag(Qt::ItemIsSelectable); };
    if (!next.isValid() || selectable(next))
        return next;
    // A group's header is passed over in the way the key goes, on to the next section's row; Home lands on
    // the first header and goes on down. Left and Right, which would climb to the header, stay.
    if (action == MoveLeft || action == MoveRight)
        return currentIndex();
    bool up = action == MoveUp || action == MovePageUp || action == MovePrevious;
    for (bool forward : {!up, up}) {
        for (QModelIndex at = next; at.isValid(); at = forward ? indexBelow(at) : indexAbove(at))
            if (selectable(at))
                return at;
    }
    return currentIndex();
}

void Sidebar::rowChosen() {
    auto selected = selectedItems();
    if (selected.isEmpty()) {
        // The section is never empty: a row cannot be unselected.
        selectSection();
        return;
    }
    m_navigation.setSection(static_cast<AppSection>(selected.front()->data(0, sectionRole).toInt()));
}

} // namespace pelmora
