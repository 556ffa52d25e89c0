#include "app/ui/stats/RuleBars.h"

#include "app/model/text/Format.h"
#include "app/model/text/UserLocale.h"
#include "app/ui/charts/Chart.h"
#include "app/ui/common/ElidedLabel.h"
#include "app/ui/common/Fonts.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/Tone.h"
#include "app/ui/common/WidestFigures.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace pelmora {

namespace {

// The names' column in the usual font, and as many characters in a larger one.
constexpr int nameWidth = 260;
constexpr int nameCharacters = 43;
// What the names leave the bars at the least.
constexpr int barLeast = 80;
constexpr int cellHeight = 16;
constexpr int barHeight = 12;

} // namespace

RuleBars::Bar::Bar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(cellHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RuleBars::Bar::set(std::uint64_t memory, double top, QColor fill) {
    m_memory = memory;
    m_top = top;
    m_fill = fill;
    update();
}

double RuleBars::Bar::barWidth() const {
    return StatsFigures::barWidth(width(), m_memory, m_top);
}

QSize RuleBars::Bar::sizeHint() const {
    return {120, cellHeight};
}

void RuleBars::Bar::paintEvent(QPaintEvent*) {
    // In pixels of the cell: the bar starts at its left edge, centred in its height.
    charts::Chart chart;
    chart.x = {0, static_cast<double>(width())};
    chart.y = {0, cellHeight};
    double inset = (cellHeight - barHeight) / 2.0;
    chart.layers.push_back(charts::Bars{{charts::Bar{0, barWidth(), inset, inset + barHeight, m_fill, 3}}});
    QPainter painter(this);
    chart.paint(painter, QRectF(rect()));
}

RuleBars::RuleBars(const QString& title, QWidget* parent) : QWidget(parent), m_grid(new QGridLayout) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* heading = plainLabel(title, this);
    heading->setFont(Fonts::headline(font()));
    layout->addWidget(heading);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(10);
    m_grid->setColumnStretch(1, 1);
    m_grid->setColumnMinimumWidth(0, nameWidth);
    layout->addLayout(m_grid);
}

void RuleBars::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitNames();
}

void RuleBars::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitNames();
}

// The names' column is as wide in every list of one width, so that the bars of all lists start at one x:
// as wide as the font needs for a name of usual length, less what the bars and the figures after them need
// in a narrow list.
int RuleBars::nameColumn() const {
    int wanted = std::max(nameWidth, nameCharacters * fontMetrics().averageCharWidth());
    int figures = WidestFigures::width(WidestFigures::bytes(), font());
    int room = width() - 2 * m_grid->horizontalSpacing() - barLeast - figures;
    return std::max(std::min(wanted, room), fontMetrics().horizontalAdvance(QStringLiteral("M…")));
}

void RuleBars::fitNames() {
    int column = nameColumn();
    m_grid->setColumnMinimumWidth(0, column);
    for (const Row& row : m_rows)
        row.name->setMaximumWidth(column);
}

RuleBars::Row& RuleBars::rowAt(std::size_t index) {
    while (m_rows.size() <= index) {
        int line = static_cast<int>(m_rows.size());
        Row row;
        row.name = new ElidedLabel(this);
        row.name->setMaximumWidth(nameColumn());
        row.name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        row.bar = new Bar(this);
        row.value = plainLabel({}, this);
        row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setTone(row.value, Tone::secondary);
        m_grid->addWidget(row.name, line, 0, Qt::AlignLeft | Qt::AlignVCenter);
        m_grid->addWidget(row.bar, line, 1, Qt::AlignVCenter);
        m_grid->addWidget(row.value, line, 2, Qt::AlignRight | Qt::AlignVCenter);
        m_rows.push_back(row);
    }
    return m_rows[index];
}

void RuleBars::setRows(const std::vector<StatsFigures::RuleRow>& rows, QColor fill) {
    double top = StatsFigures::rowsTop(rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Row& row = rowAt(i);
        row.name->setFullText(QString::fromStdString(rows[i].rule));
        // The whole name at hand where it is cut.
        row.name->setToolTip(plainToolTip(rows[i].rule));
        row.bar->set(rows[i].totals.memory, top, fill);
        row.value->setText(QString::fromStdString(Format::bytes(rows[i].totals.memory, userLocale())));
        row.bar->setAccessibleName(row.name->fullText() + QStringLiteral(", ") + row.value->text());
        for (QWidget* cell : {static_cast<QWidget*>(row.name), static_cast<QWidget*>(row.bar),
                              static_cast<QWidget*>(row.value)})
            cell->show();
    }
    for (std::size_t i = rows.size(); i < m_rows.size(); ++i)
        for (QWidget* cell : {static_cast<QWidget*>(m_rows[i].name), static_cast<QWidget*>(m_rows[i].bar),
                              static_cast<QWidget*>(m_rows[i].value)})
            cell->hide();
    m_shown = rows.size();
}

} // namespace pelmora
