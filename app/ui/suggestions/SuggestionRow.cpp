/*
 * Builds the row for one suggestion and sends every action chosen on it through perform. The
 * constructor lays out the icon, the title and evidence, the figure and the two buttons, then
 * display fills them from m_suggestion; setSuggestion fills them again only when the value has
 * changed. The menus come from SuggestionRows::menu through fill, and each of their actions
 * captures a copy of the suggestion as it was when the menu was filled. perform passes the item to
 * Suggestions or to makeRule, which either adds the rule to the RuleBook or selects the rule
 * already there and switches to the Rules section.
 */
#include "app/ui/suggestions/SuggestionRow.h"

#include "app/model/Navigation.h"
#include "app/model/processes/ProcessLines.h"
#include "app/model/rules/RuleBook.h"
#include "app/model/suggestions/Suggestions.h"
#include "app/ui/common/Accessibility.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/Tone.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pelmora {

namespace {

// Side of the icon in pixels, used both for the label's fixed size and for the pixmap requested in
// display, so the pixmap fills the label exactly.
constexpr int suggestionIconSize = 20;
// A fixed width keeps the primary button the same size whatever its title, from "Stop" to "Stop
// Old Copies".
constexpr int primaryWidth = 136;
// Together with the stretch added before the buttons, this minimum keeps the primary button in the
// same place whether or not Make Rule is shown.
constexpr int actionsWidth = 230;

// Gives the label an object name, so it can be found by name.
QLabel* namedLabel(QWidget* parent, const char* name) {
    auto* label = plainLabel({}, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A suggestion with a bundle path shows that app's icon; one without it shows the terminal symbol.
QIcon iconOf(const Suggestion& suggestion, AppIcons& icons) {
    if (suggestion.bundlePath)
        return icons.icon(*suggestion.bundlePath);
    return icons.symbol(AppIcons::Symbol::terminal);
}

} // namespace

SuggestionRow::SuggestionRow(Suggestions& suggestions, ProcessLines& lines, RuleBook& ruleBook,
                             Navigation& navigation, Suggestion suggestion, QWidget* parent)
    : QWidget(parent), m_suggestions(suggestions), m_lines(lines), m_ruleBook(ruleBook),
      m_navigation(navigation), m_icons(lines.apps()), m_suggestion(std::move(suggestion)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);

    m_icon = new QLabel(this);
    m_icon->setFixedSize(suggestionIconSize, suggestionIconSize);
    // The icon is hidden from assistive technology; the title and the primary button's accessible
    // name say what it stands for.
    Accessibility::hide(m_icon);
    row->addWidget(m_icon, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    m_title = namedLabel(this, "title");
    m_evidence = namedLabel(this, "evidence");
    m_evidence->setWordWrap(true);
    setTone(m_evidence, Tone::secondary);
    text->addWidget(m_title);
    text->addWidget(m_evidence);
    // Stretch factor 1 gives the text column all spare width, so the evidence wraps there rather
    // than squeezing the figure or buttons.
    row->addLayout(text, 1);
    row->addSpacing(12);

    m_figure = namedLabel(this, "figure");
    m_figure->setAlignment(Qt::AlignRight | Qt::AlignTop);
    row->addWidget(m_figure, 0, Qt::AlignTop);

    auto* actions = new QWidget(this);
    actions->setMinimumWidth(actionsWidth);
    auto* buttons = new QHBoxLayout(actions);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    buttons->addStretch();
    // The button is always created; display shows it only while the suggestion carries a rule.
    m_makeRule = new QPushButton(QStringLiteral("Make Rule"), actions);
    m_makeRule->setObjectName(QStringLiteral("makeRule"));
    m_makeRule->setFlat(true);
    m_makeRule->setToolTip(
        QStringLiteral("Adds a rule in Log Only, so it writes what it would do to Activity first"));
    QPalette accent = m_makeRule->palette();
    accent.setColor(QPalette::ButtonText, toneColor(Tone::accent, accent));
    m_makeRule->setPalette(accent);
    // Acts on m_suggestion as it is at the moment of the click, unlike menu entries, which act on
    // the copy taken when they were filled.
    connect(m_makeRule, &QPushButton::clicked, this,
            [this] { perform(SuggestionRows::Item::makeRule, m_suggestion); });
    buttons->addWidget(m_makeRule);

    m_primary = new QToolButton(actions);
    m_primary->setObjectName(QStringLiteral("primary"));
    m_primary->setFixedWidth(primaryWidth);
    // With MenuButtonPopup, a click on the body runs the primary action and the arrow opens
    // m_dropDown.
    m_primary->setPopupMode(QToolButton::MenuButtonPopup);
    m_dropDown = new QMenu(m_primary);
    // Refilled every time it opens, without the primary action and Make Rule, so its entries and
    // their captured copies match the suggestion at that moment.
    connect(m_dropDown, &QMenu::aboutToShow, this, [this] { fill(m_dropDown, false); });
    m_primary->setMenu(m_dropDown);
    connect(m_primary, &QToolButton::clicked, this,
            [this] { perform(SuggestionRows::Item::primary, m_suggestion); });
    buttons->addWidget(m_primary);
    row->addWidget(actions, 0, Qt::AlignTop);

    // A right click emits customContextMenuRequested, and the handler pops up a new full menu from
    // menu(true).
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu(true)->popup(mapToGlobal(at)); });

    // Runs only after every widget above exists, since display writes to all of them.
    display();
}

void SuggestionRow::setSuggestion(Suggestion suggestion) {
    // Nothing is redrawn for an equal suggestion; refresh in the view calls this on every kept row
    // each time it runs.
    if (suggestion == m_suggestion)
        return;
    m_suggestion = std::move(suggestion);
    display();
}

QPushButton* SuggestionRow::makeRuleButton() const {
    // The button always exists, so it is filtered here to give null when there is no rule.
    return m_suggestion.rule ? m_makeRule : nullptr;
}

QMenu* SuggestionRow::menu(bool includesPrimary) {
    auto* menu = new QMenu(this);
    // Each context menu is a new object, so deleting it on close keeps repeated right clicks from
    // piling menus up under the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fill(menu, includesPrimary);
    return menu;
}

void SuggestionRow::fill(QMenu* menu, bool includesPrimary) {
    // The drop-down is one menu reused across openings, so its old entries are cleared first.
    menu->clear();
    for (const auto& entry : SuggestionRows::menu(m_suggestion, includesPrimary)) {
        // A divider carries no action and becomes a separator.
        if (entry.item == SuggestionRows::Item::divider) {
            menu->addSeparator();
            continue;
        }
        // The suggestion is captured by value at fill time, so a later setSuggestion does not
        // change what an open menu acts on.
        menu->addAction(qs(entry.title), this,
                        [this, item = entry.item, suggestion = m_suggestion] { perform(item, suggestion); });
    }
}

// The suggestion is a copy of its own: acting changes the suggestions' list, which updates or drops this row
// on the way.
void SuggestionRow::perform(SuggestionRows::Item item, const Suggestion& suggestion) {
    using SuggestionRows::Item;
    Suggestion chosen = suggestion;
    switch (item) {
    // The primary item passes no action, so act carries out the suggestion's own one; quit and
    // lowerPriority name theirs.
    case Item::primary:
        m_suggestions.act(std::move(chosen));
        break;
    case Item::quit:
        m_suggestions.act(std::move(chosen), RuleAction::quit);
        break;
    case Item::lowerPriority:
        m_suggestions.act(std::move(chosen), RuleAction::lowerPriority);
        break;
    case Item::makeRule:
        // Without a rule this does nothing; menu offers Make Rule only when a rule exists, and
        // display hides the button otherwise.
        if (chosen.rule)
            makeRule(*chosen.rule);
        break;
    case Item::snooze:
        // Hides until the sample clock's now() plus 86,400 seconds; at now() = t the suggestion
        // returns at t + 86,400.
        m_suggestions.hide(chosen, m_lines.now() + SuggestionRows::snoozeSeconds);
        break;
    case Item::ignore:
        m_suggestions.hide(chosen, Date::distantFuture());
        break;
    // fill never binds a divider to an action, so this case only keeps the switch complete.
    case Item::divider:
        break;
    }
}

// A suggestion proposes the same rule, id and all, until the next sample: asked twice, the rule is
// there already and is shown instead of being added again under the same id.
void SuggestionRow::makeRule(const Rule& rule) {
    const auto& rules = m_ruleBook.rules();
    // Rules are matched by id alone.
    if (std::none_of(rules.begin(), rules.end(), [&](const Rule& r) { return r.id == rule.id; })) {
        // A new rule is only added; the return leaves the current section as it is.
        m_ruleBook.addRule(rule);
        return;
    }
    // An existing rule is selected and the Rules section is opened to show it.
    m_ruleBook.setSelectedRule(rule.id);
    m_navigation.setSection(AppSection::rules);
}

void SuggestionRow::display() {
    m_icon->setPixmap(iconOf(m_suggestion, m_icons).pixmap(suggestionIconSize, suggestionIconSize));
    m_title->setText(qs(m_suggestion.title));
    m_evidence->setText(qs(m_suggestion.evidence));
    m_figure->setText(qs(SuggestionRows::figure(m_suggestion)));
    // Make Rule is shown only while the suggestion has a rule.
    m_makeRule->setVisible(m_suggestion.rule.has_value());
    QString primary = qs(SuggestionRows::primaryTitle(m_suggestion));
    m_primary->setText(primary);
    // For a primary title "Stop" and a title X, the name is "Stop X".
    m_primary->setAccessibleName(qs(SuggestionRows::accessibleName(m_suggestion)));
}

} // namespace pelmora
