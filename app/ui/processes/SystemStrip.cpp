#include "app/ui/processes/SystemStrip.h"
#include "app/model/AppModel.h"
#include "app/ui/blocks/CpuSummary.h"
#include "app/ui/blocks/MemorySummary.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelmora {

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
    content->setFixedHeight(150);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(32);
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

} // namespace pelmora
