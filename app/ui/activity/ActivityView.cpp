/*
 * Builds the Activity section: a toolbar with the filter segments and Clear Activity, a stacked
 * page showing either the table or an empty state, and a note under it. The filter lives in
 * Settings. refresh rebuilds the rows from the whole log. update runs on each log change and
 * patches the model instead: it drops rows whose entries have left the oldest end of the log and
 * puts entries added since m_top on top. m_numbers runs parallel to the model's rows, holding each
 * row's entry number, and m_listed records the filter those rows were built with. showState picks
 * the page, the note and Clear's state after either.
 */
#include "app/ui/activity/ActivityView.h"

#include "app/model/activity/ActivityLog.h"
#include "app/model/settings/Settings.h"
#include "app/model/text/Format.h"
#include "app/ui/activity/ActivityRows.h"
#include "app/ui/activity/ActivityTableModel.h"
#include "app/ui/common/Accessibility.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/common/Columns.h"
#include "app/ui/common/EmptyState.h"
#include "app/ui/common/Fonts.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/SegmentedPicker.h"
#include "app/ui/common/Tone.h"
#include "app/ui/common/WidestFigures.h"

#include <QAction>
#include <QButtonGroup>
#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pelmora {

namespace {

// Starting widths in pixels; fitting widens a column further when its title or widest figure needs
// more.
constexpr int timeWidth = 140;
constexpr int outcomeWidth = 150;
constexpr int memoryWidth = 84;
// The narrowest a header section may be resized to.
constexpr int leastWidth = 70;

} // namespace

ActivityView::ActivityView(ActivityLog& activityLog, Settings& settings, QWidget* parent)
    : QWidget(parent), m_activityLog(activityLog), m_settings(settings) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* toolbar = new QToolBar(this);
    m_toolbar = toolbar;
    Accessibility::setUpToolBar(toolbar, QStringLiteral("Activity"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The expanding spacer pushes the label, the segments and Clear Activity to the toolbar's
    // right end.
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    auto* show = plainLabel({}, toolbar);
    show->setText(QStringLiteral("Show"));
    show->setContentsMargins(0, 0, 6, 0);
    toolbar->addWidget(show);
    // A segmented control: one checked button of three, side by side.
    auto* segments = new QWidget(toolbar);
    auto* row = new QHBoxLayout(segments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_filters = new QButtonGroup(this);
    m_filters->setExclusive(true);
    for (auto filter : ActivityFilters::allCases) {
        auto* button = new QToolButton(segments);
        button->setText(qs(ActivityFilters::title(filter)));
        button->setObjectName(QStringLiteral("filter-") + qs(ActivityFilters::rawValue(filter)));
        button->setCheckable(true);
        button->setAutoRaise(false);
        // The button's id is the filter's integer value; refresh and filterButton look buttons up
        // with the same cast.
        m_filters->addButton(button, static_cast<int>(filter));
        row->addWidget(button);
    }
    // The "Show" label is tied to the segments as their buddy, so it names them.
    show->setBuddy(segments);
    styleSegments(segments);
    toolbar->addWidget(segments);
    // The click only stores the choice. The table follows from the settings, and update rebuilds
    // whenever the stored filter differs from m_listed.
    connect(m_filters, &QButtonGroup::idClicked, this, [this](int id) {
        m_settings.setActivityFilter(std::string(ActivityFilters::rawValue(static_cast<ActivityFilter>(id))));
    });
    m_clear = toolbar->addAction(AppIcons::themed("user-trash"), QStringLiteral("Clear Activity"), this,
                                 [this] { askToClear(); });
    // Lets eventFilter see the toolbar's resizes, so fitToolbar can switch between title and icon.
    toolbar->installEventFilter(this);
    column->addWidget(toolbar);

    m_pages = new QStackedWidget(this);
    m_rows = new ActivityTableModel(this);
    m_table = new QTableView(m_pages);
    m_table->setObjectName(QStringLiteral("activity"));
    m_table->setAccessibleName(QStringLiteral("Activity"));
    m_table->setModel(m_rows);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    // Nothing to select, but the keyboard scrolls the log and a screen reader reads its rows from there.
    m_table->setFocusPolicy(Qt::StrongFocus);
    // Tab goes on to the next control rather than from cell to cell of a log that may hold thousands.
    m_table->setTabKeyNavigation(false);
    m_table->setSortingEnabled(false);
    m_table->setWordWrap(false);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    QHeaderView* header = m_table->horizontalHeader();
    header->setMinimumSectionSize(leastWidth);
    // The last column, the rule, takes whatever width is left.
    header->setStretchLastSection(true);
    // Headers are not clickable and sorting is off, so the rows stay in the log's order.
    header->setSectionsClickable(false);
    // Narrower than its columns, the log scrolls sideways as smoothly as it scrolls down.
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Room for the widest date of the user's locale and the widest memory figure, in this font.
    auto fitting = [&](ActivityRows::Column column, int width, const std::vector<std::string>& widest) {
        int title = Columns::titleWidth(header->font(), *header->style(), qs(ActivityRows::title(column)));
        int cells = widest.empty() ? 0
                                   : WidestFigures::width(widest, m_table->font()) +
                                         Columns::cellMargins(*m_table->style(), m_table);
        header->resizeSection(static_cast<int>(column), std::max({width, title, cells}));
    };
    fitting(ActivityRows::Column::time, timeWidth, WidestFigures::dates(Format::DateForm::dateTime));
    fitting(ActivityRows::Column::outcome, outcomeWidth, {});
    // Subject has no starting width of its own, so it starts from the header's default section
    // size.
    fitting(ActivityRows::Column::subject, header->defaultSectionSize(), {});
    // The figure stands flush right against the rule's name after it: a character's room keeps them apart.
    fitting(ActivityRows::Column::memory, memoryWidth, WidestFigures::bytes());
    header->resizeSection(static_cast<int>(ActivityRows::Column::memory),
                          header->sectionSize(static_cast<int>(ActivityRows::Column::memory)) +
                              m_table->fontMetrics().averageCharWidth());
    m_pages->addWidget(m_table);

    m_empty = new EmptyState(m_pages);
    m_pages->addWidget(m_empty);
    column->addWidget(m_pages, 1);

    m_note = plainLabel({}, this);
    m_note->setObjectName(QStringLiteral("newest"));
    m_note->setFont(Fonts::callout(font()));
    m_note->setContentsMargins(8, 4, 8, 4);
    setTone(m_note, Tone::secondary);
    column->addWidget(m_note);

    // Log changes go to update, which patches the rows instead of rebuilding them.
    m_shown.follow(&m_activityLog, &ActivityLog::changed, [this] { update(); });
    m_shown.follow(&m_settings, &Settings::activityFilterChanged);

    // Builds the first rows and sets m_listed, which update and showState dereference, so it must
    // run before either.
    refresh();
}

bool ActivityView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_toolbar && event->type() == QEvent::Resize)
        fitToolbar();
    // Always forwards to the base class, so the resize still reaches the toolbar.
    return QWidget::eventFilter(watched, event);
}

void ActivityView::fitToolbar() {
    // Measured with the title shown, in the font and style of the moment; an icon alone keeps the title
    // as its tooltip and its name for a screen reader.
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The toolbar's layout keeps what it measured before, for another style or font.
    m_toolbar->layout()->invalidate();
    if (m_toolbar->sizeHint().width() > m_toolbar->width())
        m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

ActivityFilter ActivityView::filter() const {
    return ActivityFilters::fromRawValue(m_settings.activityFilter()).value_or(ActivityFilter::all);
}

QAbstractButton* ActivityView::filterButton(ActivityFilter filter) const {
    return m_filters->button(static_cast<int>(filter));
}

bool ActivityView::showsEmptyState() const {
    return m_pages->currentWidget() == m_empty;
}

QString ActivityView::emptyTitle() const {
    return m_empty->title();
}

QMessageBox* ActivityView::confirmation() const {
    return m_confirmation;
}

QMessageBox* ActivityView::askToClear() {
    // A second request returns the open box instead of stacking another. m_confirmation is a
    // QPointer, so it becomes null once the box deletes itself on close.
    if (m_confirmation)
        return m_confirmation;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Clear Activity"), {},
                                QMessageBox::NoButton, this);
    setPlainMessage(*box, QStringLiteral("Clear the activity log?"),
                    QStringLiteral("Stats are counted from this log, so they start again from zero."));
    auto* clear = box->addButton(QStringLiteral("Clear Activity"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    // Cancel is the default, so pressing Enter does not clear the log.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Only the destructive button clears the log; Cancel, Escape or closing the box leave it as it
    // is.
    connect(box, &QMessageBox::finished, this, [this, box, clear] {
        if (box->clickedButton() == clear)
            m_activityLog.clear();
    });
    m_confirmation = box;
    // open() shows the box window-modal and returns at once; the answer arrives through finished.
    box->open();
    return box;
}

void ActivityView::refresh() {
    const auto& log = m_activityLog.entries();
    ActivityFilter current = filter();
    // Keeps the checked segment in step with the stored filter, for example when it was changed
    // through the settings; a button already checked is left alone.
    if (auto* button = m_filters->button(static_cast<int>(current)); button && !button->isChecked())
        button->setChecked(true);
    // Remembered so that update can count the entries added since as top - m_top.
    m_top = m_activityLog.top();
    m_listed = current;
    m_numbers.clear();
    std::vector<ActivityEntry> rows;
    // The log runs newest first: with top 100, log[0] is entry 99 and log[9] is entry 90.
    // m_numbers keeps the same order as the rows.
    for (std::size_t i = 0; i < log.size(); ++i)
        if (ActivityFilters::passes(current, log[i])) {
            rows.push_back(log[i]);
            m_numbers.push_back(m_top - 1 - i);
        }
    m_rows->setEntries(std::move(rows));
    showState();
}

// A rule that logs a burst of entries costs the table what the new ones cost, whatever the list holds.
void ActivityView::update() {
    // A different filter invalidates every row, so the incremental path below runs only when the
    // filter is the one the rows were built with.
    if (m_listed != filter()) {
        refresh();
        return;
    }
    const auto& log = m_activityLog.entries();
    std::uint64_t top = m_activityLog.top();
    // The lowest entry number still in the log: with top 100 and ten entries, this is 90.
    std::uint64_t oldest = top - log.size();
    std::size_t gone = 0;
    // Walks up from the bottom row while its entry number is below oldest. Numbers fall toward the
    // bottom, so it stops at the first entry still in the log.
    while (gone < m_numbers.size() && m_numbers[m_numbers.size() - 1 - gone] < oldest)
        ++gone;
    m_rows->removeOldest(gone);
    // Keeps m_numbers parallel to the model after the same rows leave it.
    m_numbers.erase(m_numbers.end() - static_cast<std::ptrdiff_t>(gone), m_numbers.end());

    // The new entries are log[0] to log[added - 1]. With m_top 95 and top 100 that is five. If
    // more arrived than the log holds, only the log's size is scanned, and every older row has
    // already fallen below oldest.
    auto added = static_cast<std::size_t>(std::min<std::uint64_t>(top - m_top, log.size()));
    std::vector<ActivityEntry> fresh;
    std::vector<std::uint64_t> numbers;
    for (std::size_t i = 0; i < added; ++i)
        if (ActivityFilters::passes(*m_listed, log[i])) {
            fresh.push_back(log[i]);
            // Numbers are collected newest first and inserted at the front in that order, matching
            // the rows addNewest puts on top.
            numbers.push_back(top - 1 - i);
        }
    m_rows->addNewest(std::move(fresh));
    m_numbers.insert(m_numbers.begin(), numbers.begin(), numbers.end());
    m_top = top;
    showState();
}

void ActivityView::showState() {
    const auto& log = m_activityLog.entries();
    // Set by refresh before its first call, and never cleared.
    ActivityFilter current = *m_listed;
    // Clear Activity is disabled while the log is empty.
    m_clear->setEnabled(!log.empty());
    std::optional<std::string> note;
    // No note without totals. With totals, newestOf gives none when the list holds every entry the
    // filter keeps.
    if (const ActivityTotals* totals = m_activityLog.totals())
        note = ActivityRows::newestOf(m_numbers.size(), ActivityRows::inLog(*totals, current));
    m_note->setVisible(note.has_value());
    m_note->setText(note ? qs(*note) : QString());
    // Older entries of the kind the filter keeps are in the log, if not in the list: the table says so.
    auto empty = ActivityRows::emptyState(log, current);
    if (empty && !note) {
        m_empty->setContent(qs(empty->symbol), qs(empty->title), qs(empty->description));
        m_pages->setCurrentWidget(m_empty);
    } else {
        m_pages->setCurrentWidget(m_table);
    }
}

} // namespace pelmora
