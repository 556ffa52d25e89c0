/*
 * Builds and runs the tray pop-up. The constructor lays out a scroll area holding the memory, CPU,
 * largest-apps, suggestions and activity blocks above a fixed footer, then pins every block to one
 * shared width. Rows are created once, hidden, and filled only by rebuild, which runs when the
 * panel is shown and on each model signal while it is visible. rebuild fills the rows, lets the
 * layouts settle and calls fit. fit sizes the panel to the screen's free height, turning on
 * scrolling when the content is taller, and place then moves it by PanelFigures::placement.
 */
#include "app/ui/panel/MenuBarPanel.h"

#include "app/model/Navigation.h"
#include "app/model/activity/ActivityLog.h"
#include "app/model/history/MachineHistory.h"
#include "app/model/processes/ProcessLines.h"
#include "app/model/rules/RuleBook.h"
#include "app/model/suggestions/Suggestions.h"
#include "app/model/text/Format.h"
#include "app/ui/blocks/CpuSummary.h"
#include "app/ui/blocks/MemorySummary.h"
#include "app/ui/common/Accessibility.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/common/ElidedLabel.h"
#include "app/ui/common/Fonts.h"
#include "app/ui/common/Layouts.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/Tone.h"
#include "app/ui/common/WidestFigures.h"
#include "app/ui/panel/PanelFigures.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pelmora {

namespace {

// Edge of a largest-row icon in logical pixels; rebuild renders the pixmap at the device pixel
// ratio times this, so it stays sharp on scaled screens.
constexpr int panelIconSize = 16;

// The parent given here is only provisional: adding the line to a layout reparents it to that
// layout's widget.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A row of the largest apps or of the suggestions: read as one element, reached with Tab, and marked
// while it has the focus the keyboard moved there.
class PanelRow : public QWidget {
public:
    // TabFocus only: Tab reaches the row, but a mouse click does not give it focus.
    explicit PanelRow(QWidget* parent) : QWidget(parent) {
        setFocusPolicy(Qt::TabFocus);
        Accessibility::combine(this, QAccessible::ListItem);
    }

protected:
    // Draws nothing unless the row has focus and the window's last focus change came from the
    // keyboard, so a mouse user never sees the mark. The 0.75 inset is half the 1.5 pen, which
    // keeps the stroke wholly inside the widget. The fill is the highlight colour at 15% alpha.
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange))
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor mark = palette().color(QPalette::Highlight);
        painter.setPen(QPen(mark, 1.5));
        mark.setAlphaF(0.15f);
        painter.setBrush(mark);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
};

// A block of rows under a header, read as a list of that name.
void listOf(QWidget* block, const QString& name) {
    Accessibility::setRole(block, QAccessible::List);
    block->setAccessibleName(name);
}

QLabel* label(const QString& text, QWidget* parent, const QFont& font) {
    auto* out = plainLabel(text, parent);
    out->setFont(font);
    return out;
}

// The width of a column of memory figures in that font: every one of them whole, each row's flush right
// under the one above.
int figureWidth(const QFont& font) {
    return WidestFigures::width(WidestFigures::bytes(), font);
}

// A figure that stands under its column's header: at least as wide, flush right.
QLabel* figure(QWidget* parent, const QFont& font) {
    // The minimum width matches the header's, so right-aligned numbers in every row end at the
    // same x as the column title.
    auto* out = label(QString(), parent, font);
    out->setMinimumWidth(figureWidth(font));
    out->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return out;
}

} // namespace

MenuBarPanel::MenuBarPanel(Parts parts, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_parts(parts), m_icons(parts.lines.apps()),
      m_memory(new MemorySummary(parts.lines, parts.machine, this)),
      m_cpu(new CpuSummary(parts.lines, this)) {
    // The panel is hidden, not destroyed, between openings; its widgets are built once here and
    // only refilled afterwards.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Named apart from the main window, which a screen reader calls "Pelmora".
    setWindowTitle(QStringLiteral("Pelmora Tray Panel"));
    Accessibility::listAsWindow(this);

    // What the screen has no room for scrolls, the footer always in view under it. The 1 px all round
    // leaves the boundary drawn clear of the scroll bar.
    auto* outer = new QVBoxLayout(this);
    // These 1 px margins on each side are the "+ 2" that fit adds to both the height and the
    // width.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Both bars start off; fit switches the vertical one on only when the content is taller than
    // the screen allows.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // Resizable so the body always takes the viewport's full width.
    m_scroll->setWidgetResizable(true);
    m_body = new QWidget(m_scroll);
    auto* layout = new QVBoxLayout(m_body);
    // No bottom margin: the footer's own 12 px top margin supplies the space above its divider.
    layout->setContentsMargins(13, 13, 13, 0);
    layout->setSpacing(12);
    layout->addWidget(m_memory);
    layout->addWidget(divider(this));
    layout->addWidget(m_cpu);
    layout->addWidget(divider(this));
    QWidget* largest = buildLargest();
    layout->addWidget(largest);
    // Only the suggestions and activity dividers are kept, because rebuild hides them with their
    // blocks when those are empty.
    m_suggestionsDivider = divider(this);
    layout->addWidget(m_suggestionsDivider);
    // Order matters: buildSuggestions and buildActivity set m_suggestions and m_activity, which
    // blocks[] reads below, and buildFooter creates m_pause, which the rulesPausedChanged handler
    // uses.
    layout->addWidget(buildSuggestions());
    m_activityDivider = divider(this);
    layout->addWidget(m_activityDivider);
    layout->addWidget(buildActivity());
    m_scroll->setWidget(m_body);
    // The panel's own background behind the rows, as without the scroll area.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_body->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    m_bottom = new QWidget(this);
    auto* bottom = new QVBoxLayout(m_bottom);
    bottom->setContentsMargins(13, 12, 13, 13);
    bottom->setSpacing(12);
    bottom->addWidget(divider(m_bottom));
    QWidget* footer = buildFooter();
    bottom->addWidget(footer, 0, Qt::AlignLeft);
    outer->addWidget(m_bottom);
    // The blocks inside are 340 less the margins wide whatever their texts, unless a large font needs more
    // room for a title, a figure or a button to stand whole.
    QWidget* blocks[] = {m_memory, m_cpu, largest, m_suggestions, m_activity, footer};
    // 340 - 28 = 312, where 28 is 13 + 13 of block margins plus 1 + 1 of outer margins. If, say,
    // the footer needs 330 in a large font, every block is fixed at 330 and the columns still line
    // up.
    int inner = panelWidth - 28;
    for (QWidget* block : blocks)
        inner = std::max(inner, block->minimumSizeHint().width());
    for (QWidget* block : blocks)
        block->setFixedWidth(inner);

    // All four model signals go through modelChanged, so nothing is rebuilt while the panel is
    // hidden.
    connect(&m_parts.lines, &ProcessLines::snapshotChanged, this, &MenuBarPanel::modelChanged);
    connect(&m_parts.suggestions, &Suggestions::changed, this, &MenuBarPanel::modelChanged);
    connect(&m_parts.suggestions, &Suggestions::hiddenChanged, this, &MenuBarPanel::modelChanged);
    connect(&m_parts.activityLog, &ActivityLog::changed, this, &MenuBarPanel::modelChanged);
    // The blocker keeps setChecked from emitting toggled, which would otherwise write the same
    // value back into the RuleBook.
    connect(&m_parts.ruleBook, &RuleBook::rulesPausedChanged, this, [this] {
        QSignalBlocker quiet(m_pause);
        m_pause->setChecked(m_parts.ruleBook.rulesPaused());
    });
}

// The header's "Unused" and "Memory" titles get the same minimum widths as the row cells
// (spanWidth and figureWidth), so titles and figures form aligned columns. One row is made per
// m_largest entry, seven in all.
QWidget* MenuBarPanel::buildLargest() {
    auto* block = new QWidget(this);
    listOf(block, QStringLiteral("Largest right now"));
    QFont callout = Fonts::callout(font());
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->addWidget(label(QStringLiteral("Largest right now"), block, Fonts::headline(font())), 0,
                      Qt::AlignBaseline);
    header->addStretch(1);
    auto* unused = label(QStringLiteral("Unused"), block, callout);
    // Width of the widest duration in the callout font, shared by the header title and every row's
    // unused cell.
    int spanWidth = WidestFigures::width(WidestFigures::durations(), callout);
    unused->setMinimumWidth(spanWidth);
    unused->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* memory = label(QStringLiteral("Memory"), block, callout);
    memory->setMinimumWidth(figureWidth(callout));
    memory->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header->addWidget(unused, 0, Qt::AlignBaseline);
    header->addWidget(memory, 0, Qt::AlignBaseline);
    setTone(unused, Tone::secondary);
    setTone(memory, Tone::secondary);
    layout->addLayout(header);

    for (auto& row : m_largest) {
        row.row = new PanelRow(block);
        auto* line = new QHBoxLayout(row.row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        row.icon = new QLabel(row.row);
        row.icon->setFixedSize(panelIconSize, panelIconSize);
        row.title = new ElidedLabel(row.row);
        row.title->setFont(callout);
        row.unused = label(QString(), row.row, callout);
        row.unused->setToolTip(QStringLiteral("Unused for"));
        row.unused->setMinimumWidth(spanWidth);
        row.unused->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setTone(row.unused, Tone::secondary);
        row.memory = figure(row.row, callout);
        line->addWidget(row.icon);
        line->addWidget(row.title, 1);
        line->addSpacing(8);
        line->addWidget(row.unused);
        line->addWidget(row.memory);
        // Hidden until rebuild gives it a line; rows left without one stay hidden.
        row.row->hide();
        layout->addWidget(row.row);
    }
    return block;
}

QWidget* MenuBarPanel::buildSuggestions() {
    m_suggestions = new QWidget(this);
    listOf(m_suggestions, QStringLiteral("Suggestions"));
    QFont callout = Fonts::callout(font());
    auto* layout = new QVBoxLayout(m_suggestions);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->addWidget(label(QStringLiteral("Suggestions"), m_suggestions, Fonts::headline(font())), 0,
                      Qt::AlignBaseline);
    header->addStretch(1);
    m_show = new QPushButton(m_suggestions);
    m_show->setFlat(true);
    // A link: no padding of a button's, so that its text ends flush with the panel's right edge.
    m_show->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px; }"));
    m_show->setFont(callout);
    m_show->setCursor(Qt::PointingHandCursor);
    QPalette link = m_show->palette();
    link.setColor(QPalette::ButtonText, toneColor(Tone::accent, palette()));
    m_show->setPalette(link);
    header->addWidget(m_show, 0, Qt::AlignBaseline);
    layout->addLayout(header);
    // The section is set before openMainWindow emits its request, so the window opens on
    // Suggestions.
    connect(m_show, &QPushButton::clicked, this, [this] {
        m_parts.navigation.setSection(AppSection::suggestions);
        openMainWindow();
    });

    // Three fixed rows; rebuild shows as many as there are visible suggestions, up to three.
    for (auto& row : m_suggestionRows) {
        row.row = new PanelRow(m_suggestions);
        auto* line = new QHBoxLayout(row.row);
        line->setContentsMargins(0, 0, 0, 0);
        row.title = new ElidedLabel(row.row);
        row.title->setFont(callout);
        row.kind = label(QString(), row.row, callout);
        setTone(row.kind, Tone::secondary);
        row.size = figure(row.row, callout);
        line->addWidget(row.title, 1);
        line->addSpacing(8);
        line->addWidget(row.kind);
        line->addWidget(row.size);
        row.row->hide();
        layout->addWidget(row.row);
    }
    return m_suggestions;
}

QWidget* MenuBarPanel::buildActivity() {
    m_activity = new QWidget(this);
    QFont callout = Fonts::callout(font());
    auto* layout = new QVBoxLayout(m_activity);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(label(QStringLiteral("Last rule activity"), m_activity, Fonts::headline(font())));
    m_activityText = label(QString(), m_activity, callout);
    // Wraps because an outcome and subject can be longer than the fixed block width.
    m_activityText->setWordWrap(true);
    m_activityDate = label(QString(), m_activity, callout);
    setTone(m_activityDate, Tone::secondary);
    layout->addWidget(m_activityText);
    layout->addWidget(m_activityDate);
    return m_activity;
}

QWidget* MenuBarPanel::buildFooter() {
    auto* footer = new QWidget(this);
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(0, 0, 0, 0);
    m_open = new QPushButton(QStringLiteral("Open Pelmora"), footer);
    m_open->setFlat(true);
    m_pause = new QCheckBox(QStringLiteral("Pause rules"), footer);
    m_settings = new QToolButton(footer);
    m_settings->setAutoRaise(true);
    m_settings->setIcon(m_icons.symbol(AppIcons::Symbol::settings));
    m_settings->setAccessibleName(QStringLiteral("Settings"));
    m_settings->setToolTip(QStringLiteral("Settings"));
    m_quit = new QToolButton(footer);
    m_quit->setAutoRaise(true);
    m_quit->setIcon(m_icons.symbol(AppIcons::Symbol::quit));
    m_quit->setAccessibleName(QStringLiteral("Quit Pelmora"));
    m_quit->setToolTip(QStringLiteral("Quit Pelmora"));
    layout->addWidget(m_open);
    layout->addWidget(m_pause);
    layout->addStretch(1);
    layout->addWidget(m_settings);
    layout->addWidget(m_quit);

    // The box gets its state before toggled is connected, so this initial set never calls
    // setRulesPaused.
    m_pause->setChecked(m_parts.ruleBook.rulesPaused());
    connect(m_open, &QPushButton::clicked, this, &MenuBarPanel::openMainWindow);
    connect(m_pause, &QCheckBox::toggled, this,
            [this](bool paused) { m_parts.ruleBook.setRulesPaused(paused); });
    connect(m_settings, &QToolButton::clicked, this, [this] {
        // Hides first so the pop-up is gone before the settings request is handled.
        hide();
        emit settingsRequested();
    });
    connect(m_quit, &QToolButton::clicked, this, [this] {
        hide();
        // The ordinary way out: the model puts lowered priorities back as the application quits.
        QCoreApplication::quit();
    });
    return footer;
}

// Stores the anchor for freeArea and place. When already open it only refits and moves; otherwise
// show() leads to showEvent, which rebuilds.
void MenuBarPanel::popUp(const QRect& icon, std::optional<QPoint> pointer) {
    m_icon = icon;
    m_pointer = pointer;
    if (isVisible())
        fit();
    else
        show();
}

// Rebuilds before the base handler runs, so the panel appears with current rows at the right size,
// scrolled to the top.
void MenuBarPanel::showEvent(QShowEvent* event) {
    rebuild();
    m_scroll->verticalScrollBar()->setValue(0);
    // The keyboard starts at the top, on the largest app, where a screen reader starts reading.
    QWidget* first = m_largest.front().row->isHidden() ? m_open : m_largest.front().row;
    first->setFocus(Qt::PopupFocusReason);
    QWidget::showEvent(event);
}

// fit's setFixedSize lands here too, so any size change while open re-anchors the panel at the
// icon.
void MenuBarPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A block that grew or shrank while open: the panel keeps its place at the icon.
    if (isVisible())
        place();
}

// Esc hides the panel; Return or Enter opens the main window. Other keys go to the base handler.
void MenuBarPanel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        hide();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        openMainWindow();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void MenuBarPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Acts as a pop-up: once another window becomes active, the panel hides itself.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        hide();
}

void MenuBarPanel::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Without a compositor nothing else marks where the pop-up ends and the window behind it begins.
    QPainter painter(this);
    painter.setPen(boundaryColor(palette()));
    // QRect's right and bottom are inclusive, so shrinking by 1 keeps the 1 px frame on the
    // widget's last column and row.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void MenuBarPanel::modelChanged() {
    // Hidden panels ignore model changes; showEvent rebuilds on the next opening.
    if (isVisible())
        rebuild();
}

void MenuBarPanel::openMainWindow() {
    hide();
    emit mainWindowRequested();
}

void MenuBarPanel::rebuild() {
    // Spans are measured against the snapshot's date, whereas the activity line below uses
    // lines.now().
    const Snapshot& snapshot = m_parts.lines.snapshot();
    // Spans are measured to the sample they come from.
    Date now = snapshot.date;
    auto lines = m_parts.lines.lines(Grouping::apps);

    std::optional<BusiestLine> busiest;
    // busiest returns an index, or nothing when there are no lines; the CPU block gets the title
    // and CPU share of that line.
    if (auto index = PanelFigures::busiest(*lines))
        busiest = BusiestLine{(*lines)[*index].title, (*lines)[*index].cpu};
    m_cpu->setBusiest(std::move(busiest));

    auto largest = PanelFigures::largest(*lines);
    qreal ratio = devicePixelRatioF();
    // With, for example, four apps, rows 0–3 are filled and rows 4–6 are hidden.
    for (std::size_t i = 0; i < m_largest.size(); ++i) {
        const LargestRow& row = m_largest[i];
        row.row->setVisible(i < largest.size());
        if (i >= largest.size())
            continue;
        const Line& line = largest[i];
        // A line without a bundle path gets the terminal symbol.
        QIcon icon =
            line.bundlePath ? m_icons.icon(*line.bundlePath) : m_icons.symbol(AppIcons::Symbol::terminal);
        row.icon->setPixmap(icon.pixmap(QSize(panelIconSize, panelIconSize), ratio));
        row.title->setFullText(qs(line.title));
        row.unused->setText(qs(Format::duration(line.unusedSince, now)));
        row.memory->setText(qs(Format::bytes(line.memory)));
        row.row->setAccessibleName(qs(PanelFigures::largestSpoken(line, now)));
    }

    auto suggestions = m_parts.suggestions.visible();
    // No visible suggestions hides the whole block and its divider. Five suggestions show three
    // rows and the link reads "Show All 5".
    m_suggestions->setVisible(!suggestions.empty());
    m_suggestionsDivider->setVisible(!suggestions.empty());
    m_show->setText(qs(PanelFigures::showTitle(suggestions.size())));
    for (std::size_t i = 0; i < m_suggestionRows.size(); ++i) {
        const SuggestionRow& row = m_suggestionRows[i];
        row.row->setVisible(i < suggestions.size());
        if (i >= suggestions.size())
            continue;
        const Suggestion& suggestion = suggestions[i];
        row.title->setFullText(qs(suggestion.title));
        row.kind->setText(qs(PanelFigures::kindLabel(suggestion.kind)));
        row.size->setText(qs(PanelFigures::suggestionSize(suggestion)));
        // The spoken name joins the three cells the row shows, separated by commas.
        row.row->setAccessibleName(row.title->fullText() + QStringLiteral(", ") + row.kind->text() +
                                   QStringLiteral(", ") + row.size->text());
    }

    const auto& activity = m_parts.activityLog.entries();
    // An empty log hides the activity block and its divider; otherwise only the newest entry,
    // front(), is shown.
    m_activity->setVisible(!activity.empty());
    m_activityDivider->setVisible(!activity.empty());
    if (!activity.empty()) {
        m_activityText->setText(qs(PanelFigures::activityText(activity.front())));
        m_activityDate->setText(qs(Format::relative(activity.front().date, m_parts.lines.now())));
    }

    {
        // Resynced on every rebuild without echoing the change back to the RuleBook.
        QSignalBlocker quiet(m_pause);
        m_pause->setChecked(m_parts.ruleBook.rulesPaused());
    }
    // Layouts settle first so that the size hints fit reads reflect the rows just shown or hidden.
    Layouts::settle(this);
    fit();
}

// Prefers the screen under the icon's centre when the icon rect is usable, then the screen under
// the pointer (or the current cursor), then the primary screen. It returns an empty rect only when
// no screen exists, and fit and place then treat the area as unbounded.
QRect MenuBarPanel::freeArea() const {
    QScreen* screen = nullptr;
    if (m_icon.isValid() && !m_icon.isEmpty())
        screen = QGuiApplication::screenAt(m_icon.center());
    if (!screen)
        screen = QGuiApplication::screenAt(m_pointer.value_or(QCursor::pos()));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void MenuBarPanel::fit() {
    QRect area = freeArea();
    // Example: body 700 plus bottom 60 plus 2 gives 762. On a 720-high free area, room is 708, so
    // the panel scrolls and is 708 tall.
    int natural = m_body->sizeHint().height() + m_bottom->sizeHint().height() + 2;
    int room = area.isValid() ? PanelFigures::heightWithin(area) : natural;
    bool scrolls = natural > room;
    m_scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Beside the scroll bar the rows keep their whole width: the panel widens by the bar.
    int bar = scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll) : 0;
    // The width adds the scroll bar's extent when it shows, so the rows keep their fixed width.
    setFixedSize(m_body->sizeHint().width() + 2 + bar, std::min(natural, room));
    place();
}

void MenuBarPanel::place() {
    // With no screen area the panel stays where it is.
    QRect area = freeArea();
    if (area.isValid())
        move(PanelFigures::placement(m_icon, area, size(), m_pointer));
}

} // namespace pelmora
