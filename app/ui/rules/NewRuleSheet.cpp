/*
 * Builds the New Rule dialog: kind segments, a suggestion list or the running agent sessions, a
 * field for typed command text, the agent toggle, a preview of the rule and the buttons. Every
 * input (a kind change, a row choice, typing, the toggle, and each new snapshot or memory-tight
 * change) leads to refresh(), which refills the visible list in place, restores the selection by
 * id, recomputes m_rule through RuleSuggestions and updates the preview and the Add button.
 * addRule() hands m_rule to the RuleBook once and closes the dialog.
 */
#include "app/ui/rules/NewRuleSheet.h"

#include "app/model/ApplicationID.h"
#include "app/model/desktop/UserDesktop.h"
#include "app/model/history/MachineHistory.h"
#include "app/model/processes/ProcessLines.h"
#include "app/model/rules/RuleBook.h"
#include "app/ui/common/Accessibility.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/common/ElidedLabel.h"
#include "app/ui/common/Fonts.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/SegmentedPicker.h"
#include "app/ui/common/Tone.h"
#include "app/ui/rules/RuleSuggestions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <filesystem>

namespace pelmora {

namespace {

// Item data roles the delegate and refresh read: the row's id, used to find the chosen row again,
// and the detail text drawn at the trailing edge.
constexpr int idRole = Qt::UserRole;
constexpr int detailRole = Qt::UserRole + 1;

std::string_view kindTitle(TargetKind kind) {
    switch (kind) {
    case TargetKind::app:
        return "App";
    case TargetKind::command:
        return "Command";
    case TargetKind::agent:
        return "AI Agents";
    }
    // Reached only for a value outside the enum's cases, which gets an empty title.
    return {};
}

// A row: the app's icon when it has one, the title, and the detail dimmed at the trailing edge, shortened
// as its kind asks when the row is too narrow.
class SuggestionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints the style's item background with the text and icon removed, so that selection and
    // hover look like any item view, then draws the icon, title and detail over it by hand.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

        QRect area = option.rect.adjusted(6, 0, -6, 0);
        auto icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) {
            // The 16-pixel icon is centred vertically, and the title starts 6 pixels after it.
            icon.paint(painter, QRect(area.left(), area.center().y() - 8, 16, 16));
            area.setLeft(area.left() + 16 + 6);
        }
        bool selected = option.state & QStyle::State_Selected;
        QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        QString title = index.data(Qt::DisplayRole).toString();
        QString detail = index.data(detailRole).toString();
        const QFontMetrics& metrics = option.fontMetrics;
        // The title's width is capped at the area, and the detail gets whatever is left minus a
        // 6-pixel gap, so the two never overlap: in a 300-pixel area a 120-pixel title leaves 174
        // pixels for the detail.
        int titleWidth = std::min(metrics.horizontalAdvance(title), area.width());
        int detailRoom = std::max(0, area.width() - titleWidth - 6);
        QString shownDetail = metrics.elidedText(detail, elideModeFor(detail), detailRoom);

        painter->save();
        painter->setPen(text);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          metrics.elidedText(title, Qt::ElideRight, area.width()));
        painter->setPen(rowToneColor(Tone::secondary, option.palette, selected));
        painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, shownDetail);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Every row is at least the font height plus 8 pixels tall, which leaves room around the
        // 16-pixel icon.
        size.setHeight(std::max(size.height(), option.fontMetrics.height() + 8));
        return size;
    }
};

QListWidget* suggestionList(QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setAlternatingRowColors(false);
    // Uniform item sizes hold because the delegate gives every row the same height rule; the
    // delegate is parented to the list and goes away with it.
    list->setUniformItemSizes(true);
    list->setItemDelegate(new SuggestionDelegate(list));
    return list;
}

// Rows are reused in place, so that a new sample moves neither the scroll position nor the selection.
void setRows(QListWidget* list, const std::vector<RuleSuggestion>& rows, AppIcons& icons) {
    // Surplus items are removed from the end; takeItem hands ownership back, so each taken item is
    // deleted here.
    while (list->count() > static_cast<int>(rows.size()))
        delete list->takeItem(list->count() - 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Items at existing positions are overwritten, and missing ones are created with the list
        // as parent, which appends them.
        auto* item =
            static_cast<int>(i) < list->count() ? list->item(static_cast<int>(i)) : new QListWidgetItem(list);
        const auto& row = rows[i];
        item->setData(Qt::DisplayRole, qs(row.title));
        // Read as seen: the title, then the figure at the row's end.
        item->setData(Qt::AccessibleTextRole, row.detail.empty()
                                                  ? qs(row.title)
                                                  : qs(row.title) + QStringLiteral(", ") + qs(row.detail));
        item->setData(idRole, qs(row.id));
        item->setData(detailRole, qs(row.detail));
        // Rows without a bundle path get a null icon, which the delegate's isNull check skips
        // without reserving space.
        item->setData(Qt::DecorationRole, row.bundlePath ? icons.icon(*row.bundlePath) : QIcon());
        item->setData(Qt::ToolTipRole, plainToolTip(qs(row.title) + QStringLiteral(" — ") + qs(row.detail)));
    }
}

} // namespace

// The icon cache is built from the process lines' apps. The widgets are assembled top to bottom,
// then the signals are connected, and refresh runs last because it touches every one of these
// widgets.
NewRuleSheet::NewRuleSheet(RuleBook& ruleBook, ProcessLines& lines, MachineHistory& machine,
                           UserDesktop& desktop, TargetKind kind, QWidget* parent)
    : QDialog(parent), m_ruleBook(ruleBook), m_lines(lines), m_machine(machine), m_desktop(desktop),
      m_icons(lines.apps()), m_kind(kind) {
    setWindowTitle(QStringLiteral("New Rule"));
    setFixedSize(sheetWidth, sheetHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* title = plainLabel(QStringLiteral("New Rule"), this);
    title->setFont(Fonts::headline(title->font()));
    column->addWidget(title);
    column->addWidget(makeKinds(kind));

    m_listHeader = plainLabel(QString(), this);
    m_listHeader->setObjectName(QStringLiteral("listHeader"));
    setTone(m_listHeader, Tone::secondary);
    column->addWidget(m_listHeader);
    m_list = suggestionList(this);
    m_list->setObjectName(QStringLiteral("suggestions"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Read as a list named by the line over it, and labelled by that line.
    Accessibility::setRole(m_list, QAccessible::List);
    m_listHeader->setBuddy(m_list);
    column->addWidget(m_list, 1);
    m_typed = new QLineEdit(this);
    m_typed->setObjectName(QStringLiteral("typed"));
    m_typed->setPlaceholderText(QStringLiteral("Or type part of the command line, like puma or next dev"));
    column->addWidget(m_typed);

    column->addWidget(makeAgents(), 1);
    m_onlyWithoutPrompt =
        new QCheckBox(QStringLiteral("Only Claude Code sessions that never got a prompt"), this);
    m_onlyWithoutPrompt->setObjectName(QStringLiteral("onlyWithoutPrompt"));
    column->addWidget(m_onlyWithoutPrompt);

    column->addWidget(makeAbout());
    column->addLayout(makeButtons());

    // Each button's id in the group is its TargetKind value, as makeKinds assigns it, so the id
    // converts straight back.
    connect(m_kinds, &QButtonGroup::idClicked, this,
            [this](int id) { setKind(static_cast<TargetKind>(id)); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, &NewRuleSheet::chooseRow);
    // Typing and the toggle both re-run refresh so that the previewed rule follows them.
    connect(m_typed, &QLineEdit::textChanged, this, &NewRuleSheet::refresh);
    connect(m_onlyWithoutPrompt, &QCheckBox::toggled, this, &NewRuleSheet::refresh);
    // m_shown re-runs refresh when the snapshot or the memory-tight flag changes, which keeps the
    // lists following the samples.
    m_shown.follow(&m_lines, &ProcessLines::snapshotChanged);
    m_shown.follow(&m_machine, &MachineHistory::memoryTightChanged);

    refresh();
}

// The segments that pick what the rule watches, that kind chosen.
QWidget* NewRuleSheet::makeKinds(TargetKind kind) {
    auto* kinds = new QWidget(this);
    kinds->setAccessibleName(QStringLiteral("Watch"));
    auto* kindsLayout = new QHBoxLayout(kinds);
    kindsLayout->setContentsMargins(0, 0, 0, 0);
    kindsLayout->setSpacing(0);
    m_kinds = new QButtonGroup(this);
    // One checkable button is made per kind in TargetKinds::allCases; a QButtonGroup is exclusive
    // by default, so checking one unchecks the rest.
    for (auto each : TargetKinds::allCases) {
        auto* button = new QPushButton(qs(std::string(kindTitle(each))), kinds);
        button->setCheckable(true);
        // With auto-default off on these buttons, Return stays with the Add Rule button.
        button->setAutoDefault(false);
        kindsLayout->addWidget(button);
        m_kinds->addButton(button, static_cast<int>(each));
    }
    kindsLayout->addStretch();
    styleSegments(kinds);
    // The kind passed in must be one of allCases, or button() finds no button.
    m_kinds->button(static_cast<int>(kind))->setChecked(true);
    return kinds;
}

// The running agent sessions, or a note that there are none.
QWidget* NewRuleSheet::makeAgents() {
    m_agents = new QStackedWidget(this);
    m_agentList = suggestionList(m_agents);
    m_agentList->setObjectName(QStringLiteral("agents"));
    // Agent rows cannot be selected: the agent rule is made from the kind and the toggle, not from
    // a row.
    m_agentList->setSelectionMode(QAbstractItemView::NoSelection);
    m_agents->addWidget(m_agentList);
    auto* none = new QFrame(m_agents);
    none->setFrameShape(QFrame::StyledPanel);
    auto* noneLayout = new QVBoxLayout(none);
    auto* noAgents = plainLabel(qs(std::string(RuleSuggestions::noAgents)), none, true);
    noAgents->setObjectName(QStringLiteral("noAgents"));
    noAgents->setAlignment(Qt::AlignCenter);
    setTone(noAgents, Tone::secondary);
    noneLayout->addWidget(noAgents);
    // The note is page 1 and the list page 0, matching the index refresh picks from whether there
    // are sessions.
    m_agents->addWidget(none);
    return m_agents;
}

// The name and description of the rule "Add Rule" adds.
QWidget* NewRuleSheet::makeAbout() {
    auto* about = new QWidget(this);
    about->setMinimumHeight(36);
    auto* aboutLayout = new QVBoxLayout(about);
    aboutLayout->setContentsMargins(0, 0, 0, 0);
    aboutLayout->setSpacing(2);
    m_name = plainLabel(QString(), about);
    m_name->setObjectName(QStringLiteral("ruleName"));
    m_description = plainLabel(QString(), about, true);
    m_description->setObjectName(QStringLiteral("ruleDescription"));
    setTone(m_description, Tone::secondary);
    aboutLayout->addWidget(m_name);
    aboutLayout->addWidget(m_description);
    aboutLayout->addStretch();
    return about;
}

QHBoxLayout* NewRuleSheet::makeButtons() {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    m_add = new QPushButton(QStringLiteral("Add Rule"), this);
    m_add->setDefault(true);
    buttons->addWidget(m_add);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, &NewRuleSheet::addRule);
    return buttons;
}

void NewRuleSheet::setKind(TargetKind kind) {
    // The segment is checked even when the kind is unchanged, so a call from outside keeps the
    // buttons in step; the same kind then returns and keeps the chosen row and the typed text.
    m_kinds->button(static_cast<int>(kind))->setChecked(true);
    if (kind == m_kind)
        return;
    m_kind = kind;
    m_selection.reset();
    {
        // Blocking textChanged while clearing avoids a refresh with the old kind; the single
        // refresh below covers both changes.
        QSignalBlocker blocker(m_typed);
        m_typed->clear();
    }
    refresh();
}

void NewRuleSheet::chooseRow() {
    auto selected = m_list->selectedItems();
    // In single selection at most one item is selected; an empty selection forgets the chosen id.
    if (selected.isEmpty())
        m_selection.reset();
    else
        m_selection = selected.first()->data(idRole).toString().toStdString();
    refresh();
}

void NewRuleSheet::refresh() {
    bool agent = m_kind == TargetKind::agent;
    bool onlyWithoutPrompt = m_onlyWithoutPrompt->isChecked();
    std::vector<RuleSuggestion> listed;
    // For apps, the suggestions come from the snapshot's rows, the application's own id and the
    // apps' names; for commands, from the rows and the snapshot's protection. For agents, listed
    // stays empty.
    if (m_kind == TargetKind::app)
        listed =
            RuleSuggestions::apps(m_lines.snapshot().rows, applicationID, m_lines.lineContext().appNames());
    else if (m_kind == TargetKind::command)
        listed = RuleSuggestions::commands(m_lines.snapshot().rows, m_lines.snapshot().protection);

    m_list->setVisible(!agent);
    m_typed->setVisible(m_kind == TargetKind::command);
    m_agents->setVisible(agent);
    m_listHeader->setText(qs(std::string(RuleSuggestions::listHeader(m_kind, onlyWithoutPrompt))));
    // The toggle is offered only for agents, and only while the folder ~/.claude/daemon exists.
    m_onlyWithoutPrompt->setVisible(agent && daemonFolderExists());

    if (agent) {
        auto sessions = RuleSuggestions::agents(m_lines.world(), onlyWithoutPrompt);
        // The header text depends on the toggle, so the agent list's accessible name is renewed on
        // each pass.
        m_agentList->setAccessibleName(m_listHeader->text());
        setRows(m_agentList, sessions, m_icons);
        m_agents->setCurrentIndex(sessions.empty() ? 1 : 0);
    } else {
        // The blocker keeps setRows, clearSelection and setCurrentRow from re-entering chooseRow,
        // so m_selection survives while its row is missing: a chosen row that drops out of a
        // sample is unselected here, and is selected again once a later sample lists its id.
        QSignalBlocker blocker(m_list);
        setRows(m_list, listed, m_icons);
        int wanted = -1;
        // With no break, wanted ends at the last row whose id matches, or stays -1 when none
        // matches or nothing is chosen.
        for (int i = 0; m_selection && i < m_list->count(); ++i)
            if (m_list->item(i)->data(idRole).toString().toStdString() == *m_selection)
                wanted = i;
        auto selected = m_list->selectedItems();
        int shown = selected.isEmpty() ? -1 : m_list->row(selected.first());
        // The selection is touched only when it differs from the wanted row, so an unchanged
        // choice is left alone.
        if (wanted != shown) {
            if (wanted < 0)
                m_list->clearSelection();
            else
                m_list->setCurrentRow(wanted);
        }
    }

    // For agents, listed is empty and m_selection stays unset, so the rule rests on the kind, the
    // typed text and the toggle.
    m_rule =
        RuleSuggestions::rule(m_kind, m_selection, m_typed->text().toStdString(), onlyWithoutPrompt, listed);
    m_name->setVisible(m_rule.has_value());
    if (m_rule) {
        m_name->setText(qs(m_rule->name));
        m_description->setText(qs(RuleSuggestions::description(*m_rule)));
    } else {
        // Without a rule the name line is hidden and the description shows the kind's prompt
        // instead.
        m_description->setText(qs(std::string(RuleSuggestions::prompt(m_kind))));
    }
    // Once the rule is added the button stays disabled, even if a later refresh finds a rule.
    m_add->setEnabled(m_rule.has_value() && !m_added);
}

void NewRuleSheet::addRule() {
    if (m_added || !m_rule)
        return;
    // m_added is set before the rule book is touched, so any refresh that runs during addRule
    // keeps the button disabled and a second trigger returns at the guard.
    m_added = true;
    m_add->setEnabled(false);
    m_ruleBook.addRule(*m_rule);
    m_desktop.requestNotificationPermission();
    accept();
}

bool NewRuleSheet::daemonFolderExists() const {
    std::error_code error;
    // The error_code overload returns false when the path cannot be checked instead of throwing.
    return std::filesystem::exists(m_lines.home() / ".claude/daemon", error);
}

} // namespace pelmora
