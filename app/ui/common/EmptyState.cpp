#include "app/ui/common/EmptyState.h"

#include "app/ui/common/Tone.h"

#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace pelmora {

EmptyState::EmptyState(const QString& symbol, const QString& title, const QString& description,
                       QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_description(new QLabel(description, this)) {
    auto* icon = new QLabel(this);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(QIcon::fromTheme(symbol).pixmap(48, 48));
    icon->setAccessibleName(QString());

    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    QFont font = m_title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    m_title->setFont(font);

    m_description->setTextFormat(Qt::PlainText);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    m_description->setMaximumWidth(420);
    setTone(m_description, Tone::secondary);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(icon);
    layout->addWidget(m_title);
    layout->addWidget(m_description, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

} // namespace pelmora
