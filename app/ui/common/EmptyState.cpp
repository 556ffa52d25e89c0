#include "app/ui/common/EmptyState.h"

#include "app/ui/common/Fonts.h"
#include "app/ui/common/Tone.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelmora {

namespace {

constexpr int symbolSize = 48;
constexpr int textWidth = 420;

} // namespace

EmptyState::EmptyState(QWidget* parent) : QWidget(parent) {
    auto* column = m_column = new QVBoxLayout(this);
    column->addStretch();
    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(m_symbol);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("emptyTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont font = Fonts::headline(m_title->font());
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.3);
    m_title->setFont(font);
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("emptyDescription"));
    m_description->setTextFormat(Qt::PlainText);
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignCenter);
    // A fixed width, so that the sentence wraps to its full height instead of being cut.
    m_description->setFixedWidth(textWidth);
    setTone(m_description, Tone::secondary);
    column->addWidget(m_description, 0, Qt::AlignHCenter);
    column->addStretch();
}

void EmptyState::setContent(const QString& symbol, const QString& title, const QString& description) {
    m_symbol->setPixmap(QIcon::fromTheme(symbol).pixmap(symbolSize, symbolSize));
    m_title->setText(title);
    m_description->setText(description);
}

QPushButton* EmptyState::addButton(const QString& text) {
    auto* button = new QPushButton(text, this);
    // Above the closing stretch, so the button stays with the text.
    m_column->insertWidget(m_column->count() - 1, button, 0, Qt::AlignHCenter);
    return button;
}

QString EmptyState::title() const {
    return m_title->text();
}

QString EmptyState::description() const {
    return m_description->text();
}

} // namespace pelmora
