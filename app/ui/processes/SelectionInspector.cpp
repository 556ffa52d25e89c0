#include "app/ui/processes/SelectionInspector.h"
#include "app/model/processes/ProcessLines.h"
#include "app/model/text/Format.h"
#include "app/ui/common/Fonts.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/Tone.h"
#include "app/ui/processes/FactList.h"
#include "app/ui/processes/ProcessRows.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pelmora {

SelectionInspector::SelectionInspector(const ProcessLines& lines, QWidget* parent)
    : QWidget(parent), m_processLines(lines), m_header(new QLabel(this)), m_totals(new FactList(this)),
      m_members(new FactList(this)), m_more(new QLabel(this)), m_forceQuit(new QPushButton(this)) {
    m_header->setFont(Fonts::headline(font()));
    setTone(m_more, Tone::secondary);
    m_more->hide();
    m_forceQuit->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Q));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(m_header);
    layout->addWidget(m_totals);
    layout->addWidget(m_members);
    layout->addWidget(m_more);
    layout->addWidget(m_forceQuit, 0, Qt::AlignLeft);
    layout->addStretch(1);
    connect(m_forceQuit, &QPushButton::clicked, this, &SelectionInspector::forceQuitRequested);
}

void SelectionInspector::setLines(std::shared_ptr<const std::vector<Line>> source,
                                  std::vector<const Line*> lines) {
    m_source = lines.empty() ? nullptr : std::move(source);
    m_lines = std::move(lines);
    auto count = QString::number(m_lines.size());
    m_header->setText(QStringLiteral("%1 selected").arg(count));
    auto totals = ProcessRows::totals(m_lines, m_processLines.snapshot().rows);
    m_totals->setFacts({{"Memory", Format::bytes(totals.memory), {}},
                        {"CPU", ProcessRows::cpuPercent(totals.cpu), {}},
                        {"Processes", std::to_string(totals.processes), {}}});
    std::vector<ProcessRows::Fact> members;
    std::size_t shown = std::min(m_lines.size(), listed);
    for (std::size_t i = 0; i < shown; ++i)
        members.push_back({m_lines[i]->title, Format::bytes(m_lines[i]->memory), {}});
    m_members->setFacts(members);
    std::size_t rest = m_lines.size() - shown;
    m_more->setText(rest > 0 ? QStringLiteral("and %1 more").arg(rest) : QString());
    m_more->setVisible(rest > 0);
    // Only what a force quit would reach is counted; with nothing it may reach, it is not offered.
    auto reachable =
        ProcessRows::reachable(m_lines, m_processLines.snapshot().rows, m_processLines.snapshot().protection);
    m_forceQuit->setText(qs(ProcessRows::forceQuitTitle(reachable)));
    m_forceQuit->setVisible(reachable > 0);
}

std::vector<Line> SelectionInspector::lines() const {
    std::vector<Line> out;
    out.reserve(m_lines.size());
    for (const Line* line : m_lines)
        out.push_back(*line);
    return out;
}

} // namespace pelmora
