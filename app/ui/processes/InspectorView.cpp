#include "app/ui/processes/InspectorView.h"
#include "app/model/processes/ProcessControl.h"
#include "app/model/processes/ProcessLines.h"
#include "app/ui/charts/ChartView.h"
#include "app/ui/common/Fonts.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/Tone.h"
#include "app/ui/processes/FactList.h"
#include "app/ui/processes/ProcessRows.h"
#include "app/ui/processes/RowActions.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace pelmora {

namespace {

// Pixels per label of the time axis at most.
constexpr int inspectorTimeSpacing = 70;

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Fonts::headline(parent->font()));
    return label;
}

QCoro::Task<> readPortsOf(QPointer<InspectorView> view, ProcessControl* control, ProcessTarget target,
                          std::function<void(const ProcessTarget&, std::vector<int>)> done) {
    auto ports = co_await control->listeningPorts(target);
    if (view)
        done(target, std::move(ports));
}

} // namespace

InspectorView::InspectorView(const ProcessLines& lines, ProcessControl& control, QWidget* parent)
    : QWidget(parent), m_lines(lines), m_control(control), m_header(plainLabel({}, this)),
      m_facts(new FactList(this)), m_chartsSection(new QWidget(this)), m_memoryTitle(nullptr),
      m_memoryChart(nullptr), m_cpuChart(nullptr), m_processSection(new QWidget(this)),
      m_processFacts(new FactList(m_processSection)), m_quit(new QPushButton(QStringLiteral("Quit"), this)),
      m_relaunch(new QPushButton(QStringLiteral("Relaunch"), this)),
      m_terminate(new QPushButton(QStringLiteral("Terminate"), this)),
      m_forceQuit(new QPushButton(QStringLiteral("Force Quit\u2026"), this)),
      m_priority(new QPushButton(QStringLiteral("Lower Priority"), this)), m_leftAlone(plainLabel({}, this)),
      m_priorityNote(plainLabel({}, this)) {
    m_header->setFont(Fonts::headline(font()));
    m_header->setWordWrap(true);

    auto* chartsLayout = new QVBoxLayout(m_chartsSection);
    chartsLayout->setContentsMargins(0, 0, 0, 0);
    chartsLayout->addWidget(sectionTitle(QStringLiteral("Memory over time"), m_chartsSection));
    m_memoryTitle = new QLabel(QStringLiteral("MB"), m_chartsSection);
    setTone(m_memoryTitle, Tone::secondary);
    chartsLayout->addWidget(m_memoryTitle);
    m_memoryChart = new charts::ChartView(m_chartsSection);
    m_memoryChart->setFont(Fonts::callout(font()));
    m_memoryChart->setFixedHeight(120);
    chartsLayout->addWidget(m_memoryChart);
    chartsLayout->addWidget(sectionTitle(QStringLiteral("CPU over time"), m_chartsSection));
    auto* percent = new QLabel(QStringLiteral("%"), m_chartsSection);
    setTone(percent, Tone::secondary);
    chartsLayout->addWidget(percent);
    m_cpuChart = new charts::ChartView(m_chartsSection);
    m_cpuChart->setFont(Fonts::callout(font()));
    m_cpuChart->setFixedHeight(100);
    chartsLayout->addWidget(m_cpuChart);

    auto* processLayout = new QVBoxLayout(m_processSection);
    processLayout->setContentsMargins(0, 0, 0, 0);
    processLayout->addWidget(sectionTitle(QStringLiteral("Process"), m_processSection));
    processLayout->addWidget(m_processFacts);

    m_forceQuit->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Q));
    // Shown for an app's line only; until a line is set, the pane is no wider than it needs for one.
    m_quit->hide();
    m_relaunch->hide();
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {m_quit, m_relaunch, m_terminate, m_forceQuit})
        buttons->addWidget(button);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(m_header);
    layout->addWidget(m_facts);
    layout->addWidget(m_chartsSection);
    layout->addWidget(m_processSection);
    layout->addLayout(buttons);
    layout->addWidget(m_priority, 0, Qt::AlignLeft);
    m_leftAlone->setWordWrap(true);
    setTone(m_leftAlone, Tone::secondary);
    layout->addWidget(m_leftAlone);
    m_priorityNote->setWordWrap(true);
    setTone(m_priorityNote, Tone::secondary);
    layout->addWidget(m_priorityNote);
    layout->addStretch(1);

    connect(m_quit, &QPushButton::clicked, this, [this] { m_control.quit(m_line); });
    connect(m_relaunch, &QPushButton::clicked, this, [this] { m_control.relaunch(m_line.pids); });
    connect(m_terminate, &QPushButton::clicked, this,
            [this] { RowActions::terminate(m_lines, m_control, m_line); });
    connect(m_forceQuit, &QPushButton::clicked, this, [this] { emit forceQuitRequested(m_line); });
    connect(m_priority, &QPushButton::clicked, this, [this] {
        if (ProcessRows::priorityButton(m_line, false, m_control.lowered()) ==
            ProcessRows::PriorityButton::restore)
            m_control.restorePriority(m_line.pids);
        else
            m_control.lowerPriority(m_line.pids);
    });
    connect(&m_control, &ProcessControl::loweredChanged, this, [this] {
        if (isVisible())
            refresh();
    });
}

void InspectorView::setLine(const Line& line) {
    m_line = line;
    readPorts();
    refresh();
}

void InspectorView::readPorts() {
    std::optional<ProcessTarget> leaf;
    if (!m_line.children && !m_line.pids.empty()) {
        auto targets = m_line.targets();
        leaf = targets.empty() ? ProcessTarget{m_line.pids.front(), {}} : targets.front();
    }
    if (leaf == m_portsOf)
        return;
    m_portsOf = leaf;
    m_ports.clear();
    if (!leaf)
        return;
    readPortsOf(
        QPointer<InspectorView>(this), &m_control, *leaf,
        [this](const ProcessTarget& target, std::vector<int> ports) { portsRead(target, std::move(ports)); });
}

void InspectorView::portsRead(const ProcessTarget& target, std::vector<int> ports) {
    // A read for a process no longer selected is dropped.
    if (m_portsOf != target)
        return;
    m_ports = std::move(ports);
    refresh();
}

void InspectorView::placeCharts(charts::Chart memory, charts::Chart cpu) {
    // The value labels take the column their widest needs, the same for both charts so that their
    // plots line up.
    QFontMetrics metrics(m_memoryChart->font());
    int column = 0;
    for (const charts::Chart* chart : {&memory, &cpu})
        for (const auto& label : chart->yLabels)
            column = std::max(column, metrics.horizontalAdvance(label.text));
    QMarginsF margins(0, metrics.height() / 2.0, column + 8, metrics.height() + 6);
    for (charts::ChartView* view : {m_memoryChart, m_cpuChart})
        view->setMargins(margins);
    m_memoryChart->setChart(std::move(memory));
    m_cpuChart->setChart(std::move(cpu));
}

void InspectorView::refresh() {
    const auto& snapshot = m_lines.snapshot();
    const ProcRow* row = ProcessRows::rowOf(m_line, snapshot.rows);
    bool isApp = m_control.isApp(m_line);

    m_header->setText(QString::fromStdString(m_line.title));
    m_facts->setFacts(ProcessRows::facts(m_line, row, snapshot.date, ProcessRows::sampledPerCoreKind,
                                         m_lines.coreLayout().efficiency));

    auto history = m_lines.history(m_line.pids);
    bool charts = ProcessRows::showsCharts(history);
    m_chartsSection->setVisible(charts);
    if (charts) {
        QColor ground = palette().color(QPalette::Window);
        ProcessRows::ChartLook look{
            seriesFill(toneColor(Tone::accent, palette()), ground), toneColor(Tone::orange, palette()),
            withAlpha(toneColor(Tone::gray, palette()), 0.3f), toneColor(Tone::secondary, palette()), ground};
        ProcessRows::ChartTimes times;
        double unix = std::clamp(history.back().date.seconds + Date::unixOffset, -1e11, 1e11);
        times.utcOffset = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(unix)).offsetFromUtc();
        times.maxTicks =
            std::max(2, static_cast<int>(m_memoryChart->plotRect().width()) / inspectorTimeSpacing);
        placeCharts(ProcessRows::memoryChart(history, look, times),
                    ProcessRows::cpuChart(history, look, times));
        m_memoryChart->setAccessibleName(
            QString::fromStdString(ProcessRows::chartName("Memory", m_line, history, snapshot.date)));
        m_cpuChart->setAccessibleName(
            QString::fromStdString(ProcessRows::chartName("CPU", m_line, history, snapshot.date)));
        m_memoryChart->setAccessibleDescription(
            QString::fromStdString(ProcessRows::memoryChartValue(history)));
        m_cpuChart->setAccessibleDescription(QString::fromStdString(ProcessRows::cpuChartValue(history)));
    }

    m_processSection->setVisible(row != nullptr);
    if (row)
        m_processFacts->setFacts(ProcessRows::processFacts(*row, snapshot.rows, m_ports, m_lines.home()));

    auto spared = ProcessRows::spareProtected({m_line}, snapshot.rows, snapshot.protection);
    bool acts = !spared.lines.empty();
    m_quit->setVisible(acts && isApp);
    m_relaunch->setVisible(acts && isApp);
    m_terminate->setVisible(acts && !isApp);
    m_forceQuit->setVisible(acts);
    m_leftAlone->setVisible(!acts);
    if (!acts)
        setLabelText(m_leftAlone, ProcessRows::leftAlone(spared.reasons));
    // Nothing protected stands in the way of putting back what this program lowered.
    auto priority = ProcessRows::priorityButton(m_line, isApp, m_control.lowered());
    m_priority->setVisible(priority == ProcessRows::PriorityButton::restore ||
                           (acts && priority == ProcessRows::PriorityButton::lower));
    bool refused = priority == ProcessRows::PriorityButton::restore &&
                   std::any_of(m_line.pids.begin(), m_line.pids.end(),
                               [this](std::int32_t pid) { return m_control.restoreRefused().contains(pid); });
    m_priorityNote->setVisible(refused);
    if (refused)
        m_priorityNote->setText(
            QStringLiteral("Still at background priority: Linux refused to raise its priority again. ") +
            QString::fromUtf8(allowRestoreAdvice.data(), static_cast<qsizetype>(allowRestoreAdvice.size())));
    if (priority == ProcessRows::PriorityButton::restore) {
        m_priority->setText(QStringLiteral("Restore Priority"));
        m_priority->setToolTip({});
    } else {
        m_priority->setText(QStringLiteral("Lower Priority"));
        m_priority->setToolTip(
            QStringLiteral("Runs it at background priority until it is used again. Pages it "
                           "touches from then on are the first Linux takes back."));
    }
}

} // namespace pelmora
