#include "app/ui/stats/StatsView.h"

#include "app/model/Navigation.h"
#include "app/model/activity/ActivityLog.h"
#include "app/model/processes/ProcessLines.h"
#include "app/model/rules/RuleBook.h"
#include "app/model/settings/Settings.h"
#include "app/model/text/UserLocale.h"
#include "app/ui/charts/ChartView.h"
#include "app/ui/common/Accessibility.h"
#include "app/ui/common/EmptyState.h"
#include "app/ui/common/Fonts.h"
#include "app/ui/common/Layouts.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/SegmentedPicker.h"
#include "app/ui/common/Tone.h"
#include "app/ui/common/WidestFigures.h"
#include "app/ui/stats/RuleBars.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace pelmora {

StatsView::StatsView(ActivityLog& activityLog, RuleBook& ruleBook, const ProcessLines& lines,
                     Navigation& navigation, Settings& settings, QWidget* parent)
    : QWidget(parent), m_activityLog(activityLog), m_ruleBook(ruleBook), m_lines(lines),
      m_navigation(navigation), m_settings(settings), m_period(statsPeriodSetting(settings.statsPeriod())) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new QToolBar(this);
    Accessibility::setUpToolBar(toolbar, QStringLiteral("Stats"));
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    m_picker = new SegmentedPicker(QStringLiteral("Period"), toolbar);
    for (StatsPeriod period : allStatsPeriods)
        m_picker->addSegment(static_cast<int>(period), qs(title(period)));
    toolbar->addWidget(m_picker);
    layout->addWidget(toolbar);
    connect(m_picker, &SegmentedPicker::picked, this, [this](int id) {
        m_settings.setStatsPeriod(std::string(rawValue(static_cast<StatsPeriod>(id))));
    });

    m_pages = new QStackedWidget(this);
    m_empty = new EmptyState(m_pages);
    m_pages->addWidget(m_empty);
    m_pages->addWidget(buildPage());
    layout->addWidget(m_pages, 1);

    m_shown.follow(&m_activityLog, &ActivityLog::changed);
    m_shown.follow(&m_ruleBook, &RuleBook::rulesChanged);
    connect(&m_settings, &Settings::statsPeriodChanged, this, &StatsView::periodChanged);
    refresh();
}

QWidget* StatsView::buildPage() {
    constexpr int columnWidth = 820;
    constexpr int columnMargin = 28;
    constexpr int chartHeight = 200;
    constexpr int labelColumn = 64;

    auto [scroll, column, stack] = Layouts::centredColumn(m_pages, columnWidth, columnMargin, 32);
    m_scroll = scroll;
    m_scroll->setAccessibleName(QStringLiteral("Stats"));

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    m_heading = plainLabel({}, column);
    setTone(m_heading, Tone::secondary);
    m_amount = plainLabel({}, column);
    QFont big = font();
    big.setPixelSize(40);
    big.setWeight(QFont::DemiBold);
    m_amount->setFont(big);
    m_detail = plainLabel({}, column);
    m_detail->setWordWrap(true);
    setTone(m_detail, Tone::secondary);
    header->addWidget(m_heading);
    header->addWidget(m_amount);
    header->addWidget(m_detail);
    stack->addLayout(header);

    auto* daily = new QVBoxLayout;
    daily->setSpacing(10);
    auto* title = plainLabel(QStringLiteral("Each day"), column);
    title->setFont(Fonts::headline(font()));
    daily->addWidget(title);
    m_chart = new charts::ChartView(column);
    m_chart->setFont(Fonts::callout(font()));
    QFontMetrics metrics(m_chart->font());
    // Room above the plot for the picked day's note, so that it never covers the title.
    double noteRoom = charts::annotationHeight(m_chart->font(), 2);
    // Wider in a large font, for the widest memory figure to stand whole.
    QStringList widest;
    for (const auto& figure : WidestFigures::bytes())
        widest << QString::fromStdString(figure);
    m_chart->setMargins(QMarginsF(0, noteRoom, charts::labelRoom(m_chart->font(), widest, labelColumn),
                                  metrics.height() + 6));
    m_chart->setFixedHeight(chartHeight + static_cast<int>(noteRoom));
    m_chart->setAccessibleName(QStringLiteral("Memory freed each day"));
    m_chart->setCursor(Qt::PointingHandCursor);
    // Each day can be reached from the keyboard too, and is read as the chart's value once picked.
    m_chart->setFocusPolicy(Qt::StrongFocus);
    m_chart->installEventFilter(this);
    connect(m_chart, &charts::ChartView::pointClicked, this, &StatsView::pickDay);
    daily->addWidget(m_chart);
    stack->addLayout(daily);

    m_freed = new RuleBars(QStringLiteral("Each rule"), column);
    stack->addWidget(m_freed);

    m_logOnly = new QWidget(column);
    auto* logOnly = new QVBoxLayout(m_logOnly);
    logOnly->setContentsMargins(0, 0, 0, 0);
    logOnly->setSpacing(8);
    m_logOnlyBars = new RuleBars(QStringLiteral("Log Only rules would have freed"), m_logOnly);
    logOnly->addWidget(m_logOnlyBars);
    auto* footnote = new QHBoxLayout;
    footnote->setSpacing(12);
    auto* counted = plainLabel(
        QStringLiteral("Each process counted once, at the most memory it used while logged."), m_logOnly);
    counted->setFont(Fonts::callout(font()));
    counted->setWordWrap(true);
    setTone(counted, Tone::secondary);
    m_show = new QPushButton(m_logOnly);
    m_show->setFont(Fonts::callout(font()));
    connect(m_show, &QPushButton::clicked, this, &StatsView::showRule);
    footnote->addWidget(counted, 1);
    footnote->addWidget(m_show, 0, Qt::AlignVCenter);
    logOnly->addLayout(footnote);
    stack->addWidget(m_logOnly);

    auto* note =
        plainLabel(QStringLiteral("Counts only processes that are gone. A restart counts what the "
                                  "app used before, minus what it used a minute after it came back."),
                   column);
    note->setFont(Fonts::callout(font()));
    note->setWordWrap(true);
    setTone(note, Tone::secondary);
    stack->addWidget(note);
    stack->addStretch(1);

    return m_scroll;
}

bool StatsView::showsEmptyState() const {
    return m_pages->currentWidget() == m_empty;
}

void StatsView::periodChanged() {
    m_period = statsPeriodSetting(m_settings.statsPeriod());
    m_shown.changed();
}

void StatsView::pickDay(std::size_t index) {
    if (index >= m_figures.daily.size())
        return;
    auto calendar = Calendar::current();
    // A second click on the picked day lets it go.
    if (StatsFigures::selected(m_figures.daily, m_selectedDay, calendar) == index)
        m_selectedDay.reset();
    else
        m_selectedDay = m_figures.daily[index].day;
    refresh();
}

bool StatsView::stepDay(int key) {
    if (m_figures.daily.empty())
        return false;
    std::size_t last = m_figures.daily.size() - 1;
    auto picked = StatsFigures::selected(m_figures.daily, m_selectedDay, Calendar::current());
    std::size_t next = 0;
    switch (key) {
    case Qt::Key_Left:
        // From no day picked, the arrows start at the ends.
        next = picked ? (*picked > 0 ? *picked - 1 : 0) : last;
        break;
    case Qt::Key_Right:
        next = picked ? std::min(*picked + 1, last) : 0;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = last;
        break;
    default:
        return false;
    }
    if (picked != next) {
        m_selectedDay = m_figures.daily[next].day;
        refresh();
    }
    return true;
}

bool StatsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_chart && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier &&
        stepDay(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QWidget::eventFilter(watched, event);
}

void StatsView::showRule() {
    if (!m_figures.shownRule)
        return;
    m_ruleBook.setSelectedRule(*m_figures.shownRule);
    m_navigation.setSection(AppSection::rules);
}

void StatsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_shown.stale())
        refresh();
}

void StatsView::refresh() {
    m_picker->setCurrent(static_cast<int>(m_period));
    m_activityLog.countIn(Calendar::current(), m_lines.snapshot().rows);
    const ActivityTotals* totals = m_activityLog.totals();
    if (!totals) {
        m_counting = true;
        m_empty->setContent(QStringLiteral("office-chart-bar"), QStringLiteral("Counting Activity"),
                            QStringLiteral("Pelmora is adding up the whole activity log."));
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    m_counting = false;
    const Calendar& calendar = totals->calendar();
    const Locale& locale = userLocale();
    m_figures = StatsFigures::of(*totals, m_ruleBook.rules(), m_period, m_lines.now(), locale);
    if (m_figures.empty) {
        m_empty->setContent(QStringLiteral("office-chart-bar"), QStringLiteral("No Stats Yet"),
                            QStringLiteral("Once a rule acts, or logs what it would do, this shows how much "
                                           "memory it gave back."));
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    m_pages->setCurrentWidget(m_scroll);
    m_heading->setText(QString::fromStdString(m_figures.heading));
    m_amount->setText(QString::fromStdString(m_figures.amount));
    m_detail->setText(QString::fromStdString(m_figures.detail));

    const QPalette& colors = palette();
    StatsFigures::Colors tones;
    tones.accent = toneColor(Tone::accent, colors);
    tones.grid = colors.color(QPalette::WindowText);
    tones.grid.setAlphaF(0.1f);
    tones.primary = toneColor(Tone::primary, colors);
    tones.secondary = toneColor(Tone::secondary, colors);
    tones.background = colors.color(QPalette::Base);
    tones.border = colors.color(QPalette::WindowText);
    tones.border.setAlphaF(0.15f);
    auto picked = StatsFigures::selected(m_figures.daily, m_selectedDay, calendar);
    m_chart->setChart(m_figures.dailyChart(picked, tones, locale, calendar.zone()));
    m_chart->setAccessibleDescription(
        QString::fromStdString(m_figures.chartValue(picked, locale, calendar.zone())));

    m_freed->setVisible(!m_figures.freedRows.empty());
    m_freed->setRows(m_figures.freedRows, tones.accent);
    m_logOnly->setVisible(!m_figures.logOnlyRows.empty());
    m_logOnlyBars->setRows(m_figures.logOnlyRows, toneColor(Tone::secondary, colors));
    m_show->setVisible(m_figures.shownRule.has_value());
    // An ampersand in a rule's name is text, not a shortcut.
    m_show->setText(
        QString::fromStdString(m_figures.showTitle).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

} // namespace pelmora
