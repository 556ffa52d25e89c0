#include "app/ui/history/HistoryView.h"

#include "app/model/activity/ActivityLog.h"
#include "app/model/history/MachineHistory.h"
#include "app/model/processes/ProcessLines.h"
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
#include "app/ui/history/MomentDetail.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace pelmora {

namespace {

constexpr int columnWidth = 900;
constexpr int columnMargin = 28;
constexpr int memoryHeight = 200;
constexpr int cpuHeight = 110;
// The value labels' column beside the plot, in the usual font.
constexpr int labelColumn = 64;
// Roughly the room one time label needs.
constexpr int timeLabelSpacing = 90;

QLabel* headline(const QString& text, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setFont(Fonts::headline(parent->font()));
    return label;
}

charts::ChartView* chartView(int height, const QString& name, QWidget* parent) {
    auto* chart = new charts::ChartView(parent);
    chart->setFont(Fonts::callout(parent->font()));
    QFontMetrics metrics(chart->font());
    // Wider in a large font, for the widest memory figure and count of cores to stand whole.
    QStringList widest{QStringLiteral("888 cores")};
    for (const auto& figure : WidestFigures::bytes())
        widest << QString::fromStdString(figure);
    int labels = charts::labelRoom(chart->font(), widest, labelColumn);
    chart->setMargins(QMarginsF(0, metrics.height() / 2.0, labels, metrics.height() + 6));
    chart->setFixedHeight(height);
    chart->setMinimumWidth(labels * 3);
    chart->setAccessibleName(name);
    chart->setCursor(Qt::PointingHandCursor);
    return chart;
}

// A swatch of each colour with what it stands for, in a row; built again only when that changes.
void fillLegend(QWidget* legend, const std::vector<HistoryFigures::LegendEntry>& entries) {
    QVariantList key;
    for (const auto& entry : entries)
        key << entry.color << QString::fromStdString(entry.text);
    if (legend->property("entries").toList() == key)
        return;
    legend->setProperty("entries", key);
    delete legend->layout();
    qDeleteAll(legend->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* row = new QHBoxLayout(legend);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QFont font = Fonts::callout(legend->font());
    int side = QFontMetrics(font).ascent() - 2;
    for (const auto& entry : entries) {
        QPixmap swatch(side, side);
        swatch.fill(entry.color);
        auto* mark = new QLabel(legend);
        mark->setPixmap(swatch);
        Accessibility::hide(mark);
        auto* text = plainLabel(QString::fromStdString(entry.text), legend);
        text->setFont(font);
        setTone(text, Tone::secondary);
        row->addWidget(mark);
        row->addWidget(text);
        row->addSpacing(10);
    }
    row->addStretch(1);
}

} // namespace

HistoryView::HistoryView(const ProcessLines& lines, const MachineHistory& machine, ActivityLog& activityLog,
                         Settings& settings, QWidget* parent)
    : QWidget(parent), m_lines(lines), m_machine(machine), m_activityLog(activityLog), m_settings(settings),
      m_icons(lines.apps()), m_range(historyRangeSetting(settings.historyRange())) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new QToolBar(this);
    Accessibility::setUpToolBar(toolbar, QStringLiteral("History"));
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    m_picker = new SegmentedPicker(QStringLiteral("Range"), toolbar);
    for (HistoryRange range : allHistoryRanges)
        m_picker->addSegment(
            static_cast<int>(range),
            QString::fromUtf8(label(range).data(), static_cast<qsizetype>(label(range).size())));
    toolbar->addWidget(m_picker);
    layout->addWidget(toolbar);
    connect(m_picker, &SegmentedPicker::picked, this,
            [this](int hours) { m_settings.setHistoryRange(hours); });

    m_pages = new QStackedWidget(this);
    m_empty = new EmptyState(m_pages);
    m_empty->setContent(QStringLiteral("document-open-recent"), QStringLiteral("History Builds Up"),
                        QStringLiteral("Pelmora records memory, swap and CPU once a minute and keeps the "
                                       "last 24 hours, so this fills in as it runs."));
    m_pages->addWidget(m_empty);
    m_pages->addWidget(buildCharts());
    layout->addWidget(m_pages, 1);

    m_shown.follow(&m_lines, &ProcessLines::snapshotChanged);
    m_shown.follow(&m_machine, &MachineHistory::momentsChanged);
    m_shown.follow(&m_activityLog, &ActivityLog::changed, [this] { showRules(); });
    m_shown.follow(&m_activityLog, &ActivityLog::aroundChanged, [this] { showRules(); });
    connect(&m_settings, &Settings::historyRangeChanged, this, &HistoryView::rangeChanged);
    refresh();
}

QWidget* HistoryView::buildCharts() {
    auto [scroll, column, stack] = Layouts::centredColumn(m_pages, columnWidth, columnMargin, 28);
    m_scroll = scroll;
    m_scroll->setAccessibleName(QStringLiteral("History"));

    // Above the charts, whose time axis spans only what is recorded.
    m_recorded = plainLabel({}, column);
    m_recorded->setWordWrap(true);
    setTone(m_recorded, Tone::secondary);
    m_recorded->hide();
    stack->addWidget(m_recorded);

    auto* memory = new QVBoxLayout;
    memory->setSpacing(10);
    memory->addWidget(headline(QStringLiteral("Memory"), column));
    m_memoryChart =
        chartView(memoryHeight, QStringLiteral("Memory used, compressed and swap over time"), column);
    memory->addWidget(m_memoryChart);
    m_memoryLegend = new QWidget(column);
    memory->addWidget(m_memoryLegend);
    auto* note = plainLabel(
        QStringLiteral("Shaded where Linux reported memory pressure: yellow elevated, red critical."),
        column);
    note->setWordWrap(true);
    note->setFont(Fonts::callout(font()));
    setTone(note, Tone::secondary);
    memory->addWidget(note);
    stack->addLayout(memory);

    auto* cpu = new QVBoxLayout;
    cpu->setSpacing(10);
    cpu->addWidget(headline(QStringLiteral("CPU"), column));
    // Named once the machine's kinds of core are known.
    m_cpuChart = chartView(cpuHeight, {}, column);
    cpu->addWidget(m_cpuChart);
    m_cpuLegend = new QWidget(column);
    cpu->addWidget(m_cpuLegend);
    stack->addLayout(cpu);

    m_detail = new MomentDetail(m_icons, column);
    stack->addWidget(m_detail);
    stack->addStretch(1);

    for (charts::ChartView* chart : {m_memoryChart, m_cpuChart}) {
        connect(chart, &charts::ChartView::pointClicked, this,
                [this, chart](std::size_t index) { pick(chart, index); });
        chart->installEventFilter(this);
    }
    return m_scroll;
}

bool HistoryView::showsEmptyState() const {
    return m_pages->currentWidget() == m_empty;
}

void HistoryView::rangeChanged() {
    HistoryRange range = historyRangeSetting(m_settings.historyRange());
    if (range == m_range)
        return;
    m_range = range;
    // Back to the newest moment: a date picked in one look-back means little in another.
    m_selected.reset();
    m_shown.changed();
}

void HistoryView::pick(charts::ChartView* chart, std::size_t index) {
    const auto& points = chart->chart().points;
    if (index >= points.size())
        return;
    m_selected = Date{points[index]};
    refresh();
}

void HistoryView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_shown.stale())
        drawCharts();
}

bool HistoryView::eventFilter(QObject* watched, QEvent* event) {
    // The number of time labels follows the width.
    if (event->type() == QEvent::Resize && watched == m_memoryChart && !m_shown.stale())
        drawCharts();
    return QWidget::eventFilter(watched, event);
}

void HistoryView::refresh() {
    m_figures = HistoryFigures::of(m_machine.moments(), m_lines.snapshot().date, m_range, m_selected);
    m_picker->setCurrent(static_cast<int>(m_range));
    if (!m_figures.showsCharts) {
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    m_pages->setCurrentWidget(m_scroll);
    auto recorded = HistoryFigures::recordedSoFar(m_figures.domain, m_lines.snapshot().date, m_range);
    m_recorded->setText(recorded ? QString::fromStdString(*recorded) : QString());
    m_recorded->setVisible(recorded.has_value());
    drawCharts();
    m_detail->setMoment(m_figures.focused(), m_machine.moments(), m_figures.isLatest, machine());
    m_memoryChart->setAccessibleDescription(QString::fromStdString(m_detail->figures().memoryValue));
    m_cpuChart->setAccessibleDescription(QString::fromStdString(m_detail->figures().cpuValue));
    showRules();
}

void HistoryView::showRules() {
    if (m_figures.showsCharts)
        m_detail->setRules(m_activityLog.around(m_figures.focused().date));
}

MachineTraits HistoryView::machine() const {
    const Snapshot& latest = m_lines.snapshot();
    return MachineTraits::of(latest.memory, latest.cpu);
}

void HistoryView::drawCharts() {
    if (!m_figures.showsCharts)
        return;
    const QPalette& colors = palette();
    HistoryFigures::Colors tones;
    tones.accent = toneColor(Tone::accent, colors);
    tones.orange = toneColor(Tone::orange, colors);
    tones.purple = toneColor(Tone::purple, colors);
    tones.gray = toneColor(Tone::gray, colors);
    tones.yellow = toneColor(Tone::yellow, colors);
    tones.red = toneColor(Tone::red, colors);
    tones.grid = colors.color(QPalette::WindowText);
    tones.grid.setAlphaF(0.1f);
    tones.focus = toneColor(Tone::secondary, colors);
    tones.label = toneColor(Tone::secondary, colors);
    tones.ground = colors.color(QPalette::Window);

    HistoryFigures::Axis axis;
    // The offset of the latest time shown; a damaged date far off is kept within what a clock can say.
    double unix = std::clamp(m_figures.domain.high + Date::unixOffset, -1e11, 1e11);
    axis.utcOffset = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(unix)).offsetFromUtc();
    axis.maxTimeTicks = std::max(2, static_cast<int>(m_memoryChart->plotRect().width()) / timeLabelSpacing);
    axis.locale = userLocale();
    MachineTraits traits = machine();
    auto lines = m_figures.memoryLines(traits.compressed, traits.swap);
    m_memoryChart->setChart(m_figures.memoryChart(tones, axis, lines));
    m_cpuChart->setChart(m_figures.cpuChart(tones, axis));
    fillLegend(m_memoryLegend, HistoryFigures::memoryLegend(tones, lines));
    bool coreKinds = traits.coreKinds;
    fillLegend(m_cpuLegend, m_figures.cpuLegend(tones, coreKinds));
    m_cpuChart->setAccessibleName(
        coreKinds
            ? QStringLiteral("CPU load in cores over time, performance cores stacked on efficiency cores")
            : QStringLiteral("CPU load in cores over time"));
}

} // namespace pelmora
