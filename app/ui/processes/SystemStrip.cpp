#include "app/ui/processes/SystemStrip.h"
#include "app/model/AppModel.h"
#include "app/ui/blocks/CpuSummary.h"
#include "app/ui/blocks/MemorySummary.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace pelmora {

namespace {

constexpr int leastHeight = 150;
constexpr int spacing = 32;

} // namespace

SystemStrip::SystemStrip(AppModel& model, QWidget* parent)
    : QWidget(parent), m_memory(new MemorySummary(model, this)), m_cpu(new CpuSummary(model, this)),
      m_history(new QPushButton(QStringLiteral("Show History"), this)) {
    // The strip names no busiest line: the table above already shows them all.
    m_cpu->setBusiest(std::nullopt);
    m_memory->setMaximumWidth(340);
    m_cpu->setMaximumWidth(340);
    m_history->setFlat(true);
    m_history->setCursor(Qt::PointingHandCursor);
    m_history->setToolTip(QStringLiteral("Memory, swap and CPU over the last 24 hours"));
    QPalette link = m_history->palette();
    link.setColor(QPalette::ButtonText, link.color(QPalette::Link));
    m_history->setPalette(link);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);

    auto* content = new QWidget(this);
    m_content = content;
    content->setFixedHeight(leastHeight);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(spacing);
    row->addWidget(m_memory, 1, Qt::AlignTop);
    row->addWidget(m_cpu, 1, Qt::AlignTop);
    row->addStretch(0);
    row->addWidget(m_history, 0, Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(divider);
    layout->addWidget(content);

    connect(m_history, &QPushButton::clicked, &model, [&model] { model.setSection(AppSection::history); });
}

void SystemStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

void SystemStrip::fit() {
    // In a narrow window or a large font the CPU block folds away before the memory's figures are cut: the
    // table's CPU column and History show it too.
    QMargins margins = m_content->layout()->contentsMargins();
    int both = margins.left() + m_memory->minimumSizeHint().width() + spacing +
               m_cpu->minimumSizeHint().width() + spacing + m_history->sizeHint().width() + margins.right();
    m_cpu->setVisible(width() >= both);
    // As tall as its blocks need in the font in use, and never lower than usual: in the usual font a note
    // going under its figure then does not move the table.
    int height = std::max(leastHeight, m_content->layout()->totalHeightForWidth(width()));
    if (height != m_content->height())
        m_content->setFixedHeight(height);
}

} // namespace pelmora
