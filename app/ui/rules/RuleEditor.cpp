#include "app/ui/rules/RuleEditor.h"

#include "app/model/ApplicationID.h"
#include "app/model/desktop/UserDesktop.h"
#include "app/model/history/MachineHistory.h"
#include "app/model/processes/ProcessLines.h"
#include "app/model/processes/TargetKind.h"
#include "app/model/rules/RuleBook.h"
#include "app/model/rules/RuleMode.h"
#include "app/model/rules/RuleStatus.h"
#include "app/ui/common/Layouts.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/SegmentedPicker.h"
#include "app/ui/common/Tone.h"
#include "app/ui/rules/AppChoices.h"
#include "app/ui/rules/MatchesSection.h"
#include "app/ui/rules/RuleChoices.h"
#include "app/ui/rules/RuleEdits.h"
#include "app/ui/rules/RuleLook.h"
#include "app/ui/rules/RuleTexts.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace pelmora {

namespace {

using Items = std::vector<std::pair<QString, QVariant>>;

// Replaces the items only when they differ, so that an unchanged picker is left alone; none is chosen
// when no item holds the current value.
void setItems(QComboBox* box, const Items& items, const QVariant& current) {
    bool same = box->count() == static_cast<int>(items.size());
    for (int i = 0; same && i < box->count(); ++i)
        same = box->itemText(i) == items[static_cast<std::size_t>(i)].first &&
               box->itemData(i) == items[static_cast<std::size_t>(i)].second;
    QSignalBlocker blocker(box);
    if (!same) {
        box->clear();
        for (const auto& [text, value] : items)
            box->addItem(text, value);
    }
    int chosen = -1;
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i) == current)
            chosen = i;
    box->setCurrentIndex(chosen);
}

QVariant optionalValue(const std::optional<std::int64_t>& value) {
    return value ? QVariant(static_cast<qlonglong>(*value)) : QVariant();
}

std::optional<std::int64_t> optionalValue(const QVariant& value) {
    if (!value.isValid())
        return std::nullopt;
    return value.toLongLong();
}

Items conditionItems(std::span<const std::int64_t> presets, std::optional<std::int64_t> current,
                     std::string (*title)(std::int64_t, const Locale&)) {
    Items items{{qs(std::string(RuleChoices::dontCheck)), QVariant()}};
    for (auto value : RuleChoices::choices(presets, current))
        items.emplace_back(qs(title(value, userLocale())), QVariant(static_cast<qlonglong>(value)));
    return items;
}

QLabel* footer(const char* name, QWidget* parent) {
    auto* label = plainLabel(QString(), parent, true);
    label->setObjectName(QLatin1String(name));
    setTone(label, Tone::secondary);
    return label;
}

QComboBox* picker(const char* name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(12);
    return box;
}

} // namespace

RuleEditor::RuleEditor(RuleBook& ruleBook, ProcessLines& lines, MachineHistory& machine, UserDesktop& desktop,
                       Uuid rule, QWidget* parent)
    : QWidget(parent), m_ruleBook(ruleBook), m_lines(lines), m_machine(machine), m_desktop(desktop),
      m_id(rule) {
    setMinimumWidth(380);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setAccessibleName(QStringLiteral("Rule"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* form = new QWidget(scroll);
    scroll->setWidget(form);
    auto* column = new QVBoxLayout(form);
    column->addWidget(makeBasics(form));
    column->addWidget(makeTarget(form));
    column->addWidget(RuleLook::header(QStringLiteral("When"), form));
    column->addWidget(makeConditions(form));
    m_matches = new MatchesSection(form);
    column->addWidget(m_matches);
    column->addWidget(makeRemoval(form));
    column->addStretch();

    connectBasicsAndTarget();
    connectConditions();
    m_shown.follow(&m_ruleBook, &RuleBook::rulesChanged);
    m_shown.follow(&m_lines, &ProcessLines::snapshotChanged, [this] { refreshLive(); });
    m_shown.follow(&m_machine, &MachineHistory::memoryTightChanged, [this] { refreshLive(); });

    // Loading the rule writes nothing back: the field shows the patterns as stored.
    if (const Rule* current = this->rule())
        if (auto text = RuleEdits::patternsText(current->target))
            m_patterns->setText(qs(*text));
    refresh();
}

// Name and mode.
QWidget* RuleEditor::makeBasics(QWidget* parent) {
    auto* basics = new QGroupBox(parent);
    auto* basicsLayout = new QVBoxLayout(basics);
    auto* basicsForm = new QFormLayout;
    m_name = new QLineEdit(basics);
    m_name->setObjectName(QStringLiteral("name"));
    basicsForm->addRow(QStringLiteral("Name"), m_name);
    auto* modes = new QWidget(basics);
    auto* modesLayout = new QHBoxLayout(modes);
    modesLayout->setContentsMargins(0, 0, 0, 0);
    modesLayout->setSpacing(0);
    m_mode = new QButtonGroup(this);
    for (auto mode : RuleModes::allCases) {
        auto* button = new QPushButton(qs(std::string(RuleModes::title(mode))), modes);
        button->setCheckable(true);
        button->setAutoDefault(false);
        modesLayout->addWidget(button);
        m_mode->addButton(button, static_cast<int>(mode));
    }
    modesLayout->addStretch();
    styleSegments(modes);
    basicsForm->addRow(QStringLiteral("Mode"), modes);
    basicsLayout->addLayout(basicsForm);
    m_forms.push_back(basicsForm);
    m_modeFooter = footer("modeFooter", basics);
    basicsLayout->addWidget(m_modeFooter);
    return basics;
}

// What the rule watches.
QWidget* RuleEditor::makeTarget(QWidget* parent) {
    auto* target = new QGroupBox(parent);
    auto* targetLayout = new QVBoxLayout(target);
    m_targetForm = new QFormLayout;
    m_kind = picker("kind", target);
    for (auto kind : TargetKinds::allCases)
        m_kind->addItem(qs(std::string(RuleChoices::kindTitle(kind))));
    m_targetForm->addRow(QStringLiteral("Applies to"), m_kind);
    m_app = picker("app", target);
    m_targetForm->addRow(QStringLiteral("App"), m_app);
    m_patterns = new QLineEdit(target);
    m_patterns->setObjectName(QStringLiteral("patterns"));
    m_targetForm->addRow(QStringLiteral("Command contains"), m_patterns);
    m_sessionNote = footer("sessionNote", target);
    setTone(m_sessionNote, Tone::orange);
    m_targetForm->addRow(QString(), m_sessionNote);
    m_prompt = new QCheckBox(QStringLiteral("Only Claude Code sessions that never got a prompt"), target);
    m_prompt->setObjectName(QStringLiteral("onlyWithoutPrompt"));
    m_targetForm->addRow(QString(), m_prompt);
    targetLayout->addLayout(m_targetForm);
    m_forms.push_back(m_targetForm);
    m_targetFooter = footer("targetFooter", target);
    targetLayout->addWidget(m_targetFooter);
    return target;
}

// When it acts, and how.
QWidget* RuleEditor::makeConditions(QWidget* parent) {
    auto* when = new QGroupBox(parent);
    auto* whenLayout = new QVBoxLayout(when);
    auto* whenForm = new QFormLayout;
    m_unused = picker("unused", when);
    whenForm->addRow(QStringLiteral("Unused for"), m_unused);
    m_memory = picker("memory", when);
    whenForm->addRow(QStringLiteral("Using more than"), m_memory);
    m_tight = new QCheckBox(QStringLiteral("Only when memory is tight"), when);
    m_tight->setObjectName(QStringLiteral("onlyWhenTight"));
    whenForm->addRow(QString(), m_tight);
    m_action = picker("action", when);
    whenForm->addRow(QStringLiteral("Then"), m_action);
    whenLayout->addLayout(whenForm);
    m_forms.push_back(whenForm);
    m_conditionFooter = footer("conditionFooter", when);
    whenLayout->addWidget(m_conditionFooter);
    return when;
}

QWidget* RuleEditor::makeRemoval(QWidget* parent) {
    auto* removal = new QGroupBox(parent);
    auto* removalLayout = new QHBoxLayout(removal);
    m_delete = new QPushButton(QStringLiteral("Delete Rule"), removal);
    m_delete->setAutoDefault(false);
    setTone(m_delete, Tone::red);
    removalLayout->addWidget(m_delete);
    removalLayout->addStretch();
    return removal;
}

void RuleEditor::connectBasicsAndTarget() {
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& text) { edit([&](Rule& rule) { rule.name = text.toStdString(); }); });
    connect(m_mode, &QButtonGroup::idClicked, this, [this](int id) {
        auto mode = static_cast<RuleMode>(id);
        const Rule* current = this->rule();
        if (!current || RuleModes::of(*current) == mode)
            return;
        edit([&](Rule& rule) { RuleModes::apply(mode, rule); });
        // Only a rule that acts tells the user about it.
        if (mode != RuleMode::off)
            m_desktop.requestNotificationPermission();
    });
    connect(m_kind, &QComboBox::activated, this, &RuleEditor::chooseKind);
    connect(m_app, &QComboBox::activated, this, [this](int index) {
        auto id = m_app->itemData(index).toString().toStdString();
        const Rule* current = this->rule();
        if (!current)
            return;
        // Named as the app is known at the moment it is chosen.
        auto choices = AppChoices::running(m_lines.snapshot().rows, current->target, applicationID,
                                           m_lines.lineContext().appNames());
        edit([&](Rule& rule) { rule.target = AppChoices::chosen(id, choices); });
    });
    auto savePatterns = [this] {
        auto text = m_patterns->text().toStdString();
        edit([&](Rule& rule) { rule.target = RuleEdits::withPatterns(rule.target, text); });
    };
    connect(m_patterns, &QLineEdit::textEdited, this, savePatterns);
    connect(m_patterns, &QLineEdit::returnPressed, this, savePatterns);
    connect(m_prompt, &QCheckBox::clicked, this, [this](bool on) {
        edit([&](Rule& rule) { rule.target = RuleEdits::withOnlyWithoutPrompt(rule.target, on); });
    });
}

void RuleEditor::connectConditions() {
    connect(m_unused, &QComboBox::activated, this, [this](int index) {
        auto value = optionalValue(m_unused->itemData(index));
        edit([&](Rule& rule) { rule.unusedMinutes = value; });
    });
    connect(m_memory, &QComboBox::activated, this, [this](int index) {
        auto value = optionalValue(m_memory->itemData(index));
        edit([&](Rule& rule) { rule.memoryMB = value; });
    });
    connect(m_tight, &QCheckBox::clicked, this,
            [this](bool on) { edit([&](Rule& rule) { RuleEdits::setOnlyWhenTight(rule, on); }); });
    connect(m_action, &QComboBox::activated, this, [this](int index) {
        auto action = static_cast<RuleAction>(m_action->itemData(index).toInt());
        edit([&](Rule& rule) { rule.action = action; });
    });
    connect(m_delete, &QPushButton::clicked, this, [this] { m_ruleBook.deleteRules({m_id}); });
}

const Rule* RuleEditor::rule() const {
    const auto& rules = m_ruleBook.rules();
    auto found = std::find_if(rules.begin(), rules.end(), [&](const Rule& rule) { return rule.id == m_id; });
    return found == rules.end() ? nullptr : &*found;
}

void RuleEditor::edit(const std::function<void(Rule&)>& change) {
    const Rule* current = rule();
    if (!current)
        return;
    Rule changed = *current;
    change(changed);
    if (changed != *current)
        m_ruleBook.updateRule(changed);
}

void RuleEditor::chooseKind(int index) {
    if (index < 0 || index >= static_cast<int>(TargetKinds::allCases.size()))
        return;
    auto kind = TargetKinds::allCases[static_cast<std::size_t>(index)];
    const Rule* current = rule();
    if (!current || TargetKinds::of(current->target) == kind)
        return;
    std::optional<std::string> text;
    edit([&](Rule& rule) { text = RuleEdits::setKind(rule, kind); });
    if (text)
        m_patterns->setText(qs(*text));
}

void RuleEditor::refresh() {
    const Rule* current = rule();
    if (!current)
        return;
    const Rule& rule = *current;
    auto kind = TargetKinds::of(rule.target);

    if (m_name->text().toStdString() != rule.name)
        m_name->setText(qs(rule.name));
    m_mode->button(static_cast<int>(RuleModes::of(rule)))->setChecked(true);
    m_modeFooter->setText(qs(std::string(RuleTexts::modeFooter(rule))));

    m_kind->setCurrentIndex(static_cast<int>(kind));
    m_targetForm->setRowVisible(m_app, kind == TargetKind::app);
    m_targetForm->setRowVisible(m_patterns, kind != TargetKind::app);
    if (auto* label = qobject_cast<QLabel*>(m_targetForm->labelForField(m_patterns)))
        label->setText(kind == TargetKind::command ? QStringLiteral("Command contains")
                                                   : QStringLiteral("Agent programs"));
    Layouts::alignFields(m_forms);
    m_patterns->setPlaceholderText(kind == TargetKind::command ? QStringLiteral("vite/bin/vite.js, next dev")
                                                               : qs(RuleChoices::agentPlaceholder()));
    m_targetFooter->setText(qs(std::string(RuleTexts::targetFooter(kind))));

    setItems(m_unused,
             conditionItems(RuleChoices::unusedPresets, rule.unusedMinutes, RuleChoices::unusedTitle),
             optionalValue(rule.unusedMinutes));
    setItems(m_memory, conditionItems(RuleChoices::memoryPresets, rule.memoryMB, RuleChoices::memoryTitle),
             optionalValue(rule.memoryMB));
    m_tight->setChecked(rule.onlyWhenTight.value_or(false));
    Items actions;
    for (auto action : RuleChoices::actions(kind))
        actions.emplace_back(qs(std::string(RuleActions::title(action))), static_cast<int>(action));
    setItems(m_action, actions, static_cast<int>(rule.action));

    auto condition = RuleTexts::conditionFooter(rule);
    m_conditionFooter->setText(qs(condition.text));
    setTone(m_conditionFooter, condition.warning ? Tone::orange : Tone::secondary);

    refreshLive();
}

void RuleEditor::refreshLive() {
    const Rule* current = rule();
    if (!current)
        return;
    refreshApps(*current);
    refreshPromptToggle(*current);
    RuleStatus status(*current, m_lines);
    auto note = RuleTexts::sessionNote(status.sessionMatches);
    m_targetForm->setRowVisible(m_sessionNote, note.has_value());
    if (note)
        m_sessionNote->setText(qs(*note));
    m_matches->display(status, m_lines.snapshot().date);
}

void RuleEditor::refreshApps(const Rule& rule) {
    const auto* app = rule.target.as<RuleTarget::App>();
    // An open list keeps its items until it closes.
    if (!app || m_app->view()->isVisible())
        return;
    Items items{{QStringLiteral("Choose an app"), QString()}};
    for (const auto& choice : AppChoices::running(m_lines.snapshot().rows, rule.target, applicationID,
                                                  m_lines.lineContext().appNames()))
        items.emplace_back(qs(AppChoices::title(choice)), qs(choice.id));
    setItems(m_app, items, qs(app->bundleID));
}

void RuleEditor::refreshPromptToggle(const Rule& rule) {
    bool shown = TargetKinds::of(rule.target) == TargetKind::agent &&
                 RuleEdits::promptToggleShown(rule.target, daemonFolderExists());
    m_targetForm->setRowVisible(m_prompt, shown);
    m_prompt->setChecked(RuleEdits::promptToggleOn(rule.target));
}

bool RuleEditor::daemonFolderExists() const {
    std::error_code error;
    return std::filesystem::is_directory(m_lines.home() / ".claude/daemon", error);
}

} // namespace pelmora
