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
constexpr int blockWidth = 340;
constexpr int spacing = 32;

} // namespace

SystemStrip::SystemStrip(AppModel& model, QWidget* parent)
    : QWidget(parent), m_memory(new MemorySummary(model.processLines(), model.machineHistory(), this)),
      m_cpu(new CpuSummary(model.processLines(), this)),
      m_history(new QPushButton(QStringLiteral("Show History"), this)) {
    // The strip names no busiest line: the table above already shows them all.
    m_cpu->setBusiest(std::nullopt);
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
    // At the trailing end, with no more than one spacing before it in a narrow window.
    row->addWidget(m_history, 1, Qt::AlignTop | Qt::AlignRight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(divider);
    layout->addWidget(content);

    connect(m_history, &QPushButton::clicked, &model,
            [&model] { model.navigation().setSection(AppSection::history); });
}

void SystemStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

void SystemStrip::fit() {
    // Each block at most as wide as usual, wider where a large font needs more for its figures whole.
    for (QWidget* block : {static_cast<QWidget*>(m_memory), static_cast<QWidget*>(m_cpu)})
        block->setMaximumWidth(std::max(blockWidth, block->minimumSizeHint().width()));
    // In a narrow window or a large font the CPU block folds away, and then the link to History, before the
    // memory's figures are cut: the table's CPU column and the sidebar's History show them too.
    QMargins margins = m_content->layout()->contentsMargins();
    int memory = margins.left() + m_memory->minimumSizeHint().width() + margins.right();
    int link = spacing + m_history->sizeHint().width();
    m_history->setVisible(width() >= memory + link);
    m_cpu->setVisible(width() >= memory + spacing + m_cpu->minimumSizeHint().width() + link);
    // As tall as its blocks need in the font in use, and never lower than usual: in the usual font a note
    // going under its figure then does not move the table.
    int height = std::max(leastHeight, m_content->layout()->totalHeightForWidth(width()));
    if (height != m_content->height())
        m_content->setFixedHeight(height);
}

} // namespace pelmora
